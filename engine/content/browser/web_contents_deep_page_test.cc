// A page nested 100,000 elements deep, loaded as a whole document in a real
// renderer: it parses (the body's plain markup the linear way), and the page
// serialises and queries it without exhausting the stack.
#include <memory>
#include <string>
#include <vector>

#include "engine/content/browser/web_contents.h"
#include "engine/content/test/browser_test_environment.h"
#include "engine/content/test/page_files_test.h"
#include "gtest/gtest.h"

namespace engine {
namespace {

class WebContentsDeepPageTest : public test::PageFilesTest {
 protected:
  test::BrowserTestEnvironment environment_;
};

TEST_F(WebContentsDeepPageTest, ADeepPageLoadsSerialisesAndAnswersQueries) {
  constexpr int kDepth = 100000;
  std::string page =
      "<!doctype html><html><head><title>deep</title><script>\n"
      "addEventListener('DOMContentLoaded', () => {\n"
      "  const n = " + std::to_string(kDepth) + ";\n"
      "  const body = '<div class=\"d\">'.repeat(n) + '<b id=\"deep\">x</b>' +\n"
      "      '</div>'.repeat(n);\n"
      "  const deep = document.getElementById('deep');\n"
      "  let depth = 0;\n"
      "  for (let at = deep; at !== document.body; at = at.parentNode) "
      "depth++;\n"
      "  console.log('deep ' + [\n"
      "      document.querySelectorAll('div.d').length,\n"
      "      document.querySelector('div > b#deep') === deep,\n"
      "      deep.closest('body') === document.body,\n"
      "      document.body.firstChild.contains(deep), depth,\n"
      "      JSON.stringify(document.body.textContent),\n"
      "      document.body.innerHTML === body + '\\n',\n"
      "      document.documentElement.outerHTML.endsWith(\n"
      "          '<body>' + body + '\\n</body></html>'),\n"
      "      document.body.firstChild.cloneNode(true).outerHTML ===\n"
      "          document.body.firstChild.outerHTML\n"
      "  ].join());\n"
      "});\n"
      "</script></head><body>";
  for (int i = 0; i < kDepth; ++i)
    page += "<div class=d>";
  page += "<b id=deep>x</b>";
  for (int i = 0; i < kDepth; ++i)
    page += "</div>";
  page += "\n</body></html>";

  std::unique_ptr<WebContents> contents =
      WebContents::Create(WebContents::CreateParams());
  test::WebContentsRecorder recorder(contents.get());
  ASSERT_TRUE(contents->LoadUrl(CanonicalUrl(WriteFixture("deep.html", page))));
  ASSERT_TRUE(recorder.WaitForLine("console 1 deep "));
  std::vector<std::string> texts = recorder.ConsoleTexts();
  ASSERT_FALSE(texts.empty());
  EXPECT_EQ(texts.back(), "deep 100000,true,true,true,100001,\"x\\n\","
                          "true,true,true");
}

}  // namespace
}  // namespace engine

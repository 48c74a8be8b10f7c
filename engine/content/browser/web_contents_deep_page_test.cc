// A page nested 100,000 elements deep, loaded as a whole document in a real
// renderer: it parses (the body's plain markup the linear way), the page
// serialises and queries it, and the renderer's own look at the body before
// the first paint goes through it, none of it exhausting the stack.
#include <memory>
#include <string>
#include <vector>

#include "engine/content/browser/web_contents.h"
#include "engine/content/test/browser_test_environment.h"
#include "engine/content/test/page_files_test.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace engine {
namespace {

using ::testing::ElementsAre;

class WebContentsDeepPageTest : public test::PageFilesTest {
 protected:
  test::BrowserTestEnvironment environment_;
};

// The page's script checks the tree once it is parsed; `tail` is the text
// after the deepest level's end tags inside the body.
std::string DeepPage(int depth, bool body_tags, const std::string& tail) {
  std::string page =
      "<!doctype html><html><head><title>deep</title><script>\n"
      "addEventListener('DOMContentLoaded', () => {\n"
      "  const n = " + std::to_string(depth) + ", tail = " +
      (tail.empty() ? "''" : "'\\n'") + ";\n"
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
      "      document.body.textContent === 'x' + tail,\n"
      "      document.body.innerHTML === body + tail,\n"
      "      document.documentElement.outerHTML.endsWith(\n"
      "          '<body>' + body + tail + '</body></html>'),\n"
      "      document.body.firstChild.cloneNode(true).outerHTML ===\n"
      "          document.body.firstChild.outerHTML\n"
      "  ].join());\n"
      "});\n"
      "addEventListener('load', () => console.log('loaded'));\n"
      "</script></head>";
  if (body_tags)
    page += "<body>";
  for (int i = 0; i < depth; ++i)
    page += "<div class=d>";
  page += "<b id=deep>x</b>";
  for (int i = 0; i < depth; ++i)
    page += "</div>";
  page += tail;
  if (body_tags)
    page += "</body></html>";
  return page;
}

TEST_F(WebContentsDeepPageTest, ADeepPageLoadsSerialisesAndAnswersQueries) {
  // With the body's tags and white space before its end, and with neither.
  for (bool body_tags : {true, false}) {
    SCOPED_TRACE(body_tags ? "body tags" : "no body tags");
    std::unique_ptr<WebContents> contents =
        WebContents::Create(WebContents::CreateParams());
    test::WebContentsRecorder recorder(contents.get());
    ASSERT_TRUE(contents->LoadUrl(CanonicalUrl(WriteFixture(
        "deep.html", DeepPage(100000, body_tags, body_tags ? "\n" : "")))));
    // The load event comes after the first paint's check of the body.
    ASSERT_TRUE(recorder.WaitForLine("console 1 loaded"));
    EXPECT_THAT(recorder.ConsoleTexts(),
                ElementsAre("deep 100000,true,true,true,100001,true,true,true,"
                            "true",
                            "loaded"));
  }
}

}  // namespace
}  // namespace engine

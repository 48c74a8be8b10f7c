// Custom elements and mutation observers in pages of real renderers: a
// definition made before the markup it names is parsed, one made after,
// reactions in order, whenDefined, and an observer watching the parser.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/content/browser/web_contents.h"
#include "engine/content/test/browser_test_environment.h"
#include "engine/net/test/loopback_server.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace engine {
namespace {

using test::BodyRoute;
using test::LoopbackRoute;
using test::WebContentsRecorder;
using ::testing::Contains;
using ::testing::Not;

LoopbackRoute Page(std::string body) {
  return BodyRoute("text/html; charset=utf-8", std::move(body));
}

class WebContentsElementsTest : public ::testing::Test {
 protected:
  // Loads `url` and waits for the console text `last`; every console text.
  std::vector<std::string> LoadUntil(const std::string& url,
                                     const std::string& last) {
    WebContents::CreateParams params;
    params.network_loader_factory = environment_.GetNetworkLoaderFactory();
    contents_ = WebContents::Create(params);
    recorder_ = std::make_unique<WebContentsRecorder>(contents_.get());
    EXPECT_TRUE(contents_->LoadUrl(CanonicalUrl(url)));
    EXPECT_TRUE(recorder_->WaitUntil([&] {
      std::vector<std::string> texts = recorder_->ConsoleTexts();
      return std::find(texts.begin(), texts.end(), last) != texts.end();
    }));
    return recorder_->ConsoleTexts();
  }

  test::BrowserTestEnvironment environment_;
  std::unique_ptr<WebContents> contents_;
  std::unique_ptr<WebContentsRecorder> recorder_;
};

TEST_F(WebContentsElementsTest, DefinitionsUpgradeParsedAndExistingElements) {
  test::LoopbackServer server;
  server.AddRoute(
      "/page",
      Page("<script>"
           "var log = [];"
           "class XCard extends HTMLElement {"
           "  static get observedAttributes() { return ['title']; }"
           "  constructor() { super(); log.push('ctor ' + this.id); }"
           "  connectedCallback() { log.push('connected ' + this.id); }"
           "  attributeChangedCallback(n, o, v) {"
           "    log.push('attr ' + this.id + ' ' + n + ' ' + o + ' ' + v); }"
           "  disconnectedCallback() { log.push('disconnected ' + this.id); }"
           "}"
           "customElements.define('x-card', XCard);"
           "customElements.whenDefined('x-late').then(c => log.push('late ' + c.name));"
           "var records = [];"
           "new MutationObserver(r => records.push(...r.map(x => x.type + ' ' +"
           "    (x.addedNodes[0] ? x.addedNodes[0].nodeName : x.attributeName))))"
           "  .observe(document.body || document.documentElement,"
           "           {childList: true, subtree: true, attributes: true});"
           "</script>"
           "<x-card id=a title=first></x-card>"
           "<x-late id=b></x-late>"
           "<script>"
           "log.push('parsed ' + (document.getElementById('a') instanceof XCard));"
           "class XLate extends HTMLElement {"
           "  connectedCallback() { log.push('late connected ' + this.id); } }"
           "customElements.define('x-late', XLate);"
           "document.getElementById('a').setAttribute('title', 'second');"
           "document.getElementById('a').remove();"
           "setTimeout(() => {"
           "  console.log(log.join(' | '));"
           "  console.log('records ' + records.join(', '));"
           "  console.log('done');"
           "}, 0);"
           "</script>"));
  ASSERT_TRUE(server.Start());
  std::vector<std::string> texts =
      LoadUntil(server.UrlFor("/page"), "done");
  EXPECT_THAT(texts,
              Contains("ctor a | attr a title null first | connected a | "
                       "parsed true | late connected b | "
                       "attr a title first second | disconnected a | "
                       "late XLate"));
  EXPECT_THAT(texts, Contains(::testing::HasSubstr("childList X-CARD")));
  EXPECT_THAT(texts, Contains(::testing::HasSubstr("attributes title")));
  EXPECT_THAT(texts, Not(Contains(::testing::HasSubstr("Error"))));
}

// A custom element renders into its open shadow tree; its children are
// slotted by name and by default, and a click on a slotted child reaches
// the page's listener retargeted, through the slot.
TEST_F(WebContentsElementsTest, ACustomElementRendersSlottedChildren) {
  test::LoopbackServer server;
  server.AddRoute(
      "/page",
      Page("<x-panel id=panel><span slot=title id=t>Title</span>"
           "<p id=body>Body</p></x-panel>"
           "<script>"
           "var changes = [];"
           "customElements.define('x-panel', class extends HTMLElement {"
           "  constructor() { super();"
           "    const root = this.attachShadow({mode: 'open'});"
           "    root.innerHTML = '<h1><slot name=title></slot></h1><slot id=main></slot>';"
           "    root.addEventListener('slotchange', e => changes.push(e.target.id || e.target.getAttribute('name')));"
           "  } });"
           "var panel = document.getElementById('panel');"
           "var slot = panel.shadowRoot.querySelector('#main');"
           "document.addEventListener('click', e => console.log('click ' + e.target.id + ' ' +"
           "    e.composedPath().slice(0, 3).map(n => n.id || n.nodeName).join('/')));"
           "document.getElementById('body').dispatchEvent("
           "    new MouseEvent('click', {bubbles: true, composed: true}));"
           "console.log('assigned ' + slot.assignedNodes().map(n => n.id).join(','));"
           "setTimeout(() => {"
           "  panel.append(document.createElement('div'));"
           "  setTimeout(() => { console.log('changes ' + changes.join(',')); console.log('done'); }, 0);"
           "}, 0);"
           "</script>"));
  ASSERT_TRUE(server.Start());
  std::vector<std::string> texts = LoadUntil(server.UrlFor("/page"), "done");
  EXPECT_THAT(texts, Contains("click body body/main/#document-fragment"));
  EXPECT_THAT(texts, Contains("assigned body"));
  EXPECT_THAT(texts, Contains("changes title,main,main"));
  EXPECT_THAT(texts, Not(Contains(::testing::HasSubstr("Error"))));
}

// Reflected URL members set their attribute as written and read back the
// URL it names, resolved against the document's base URL (a <base> against
// the document's own URL); a value naming no URL reads as written. A link
// whose href script set navigates when clicked.
TEST_F(WebContentsElementsTest, ReflectedUrlMembersSetTheAttribute) {
  struct Case {
    const char* tag;
    const char* member;
    const char* attribute;
    const char* value;
    const char* path;  // what it reads back on this server; null: `value`
  };
  const Case kCases[] = {
      {"a", "href", "href", "next?x=1", "/base/next?x=1"},
      {"a", "href", "href", "http://[bad", nullptr},
      {"area", "href", "href", "#part", "/base/#part"},
      {"link", "href", "href", "sheet.css", "/base/sheet.css"},
      {"base", "href", "href", "other/", "/dir/other/"},
      {"img", "src", "src", "picture.png", "/base/picture.png"},
      {"script", "src", "src", "code.js", "/base/code.js"},
      {"iframe", "src", "src", "/frame", "/frame"},
      {"embed", "src", "src", "plug.bin", "/base/plug.bin"},
      {"object", "data", "data", "data.bin", "/base/data.bin"},
      {"form", "action", "action", "send", "/base/send"},
  };
  test::LoopbackServer server;
  std::string script = "<base href=/base/><script>";
  for (const Case& c : kCases) {
    script += std::string("{ const e = document.createElement('") + c.tag +
              "'); e." + c.member + " = '" + c.value + "'; console.log('" +
              c.tag + " ' + e.getAttribute('" + c.attribute + "') + ' ' + e." +
              c.member + "); }";
  }
  script +=
      "const a = document.createElement('a');"
      "a.href = '/arrived';"
      "document.documentElement.append(a);"
      "a.click();"
      "</script>";
  server.AddRoute("/dir/page", Page(script));
  server.AddRoute("/arrived", Page("<script>console.log('arrived')</script>"));
  ASSERT_TRUE(server.Start());
  std::vector<std::string> texts =
      LoadUntil(server.UrlFor("/dir/page"), "arrived");
  for (const Case& c : kCases) {
    const std::string read = c.path ? server.UrlFor(c.path) : c.value;
    EXPECT_THAT(texts,
                Contains(std::string(c.tag) + " " + c.value + " " + read))
        << c.tag << "." << c.member;
  }
}

}  // namespace
}  // namespace engine

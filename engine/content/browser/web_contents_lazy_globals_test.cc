// The window's interface objects (Node, Element, Event and the rest) are
// made on a page's first read of them; to the page they are plain data
// properties all the same. Real renderer processes: each page checks
// through script and reports each result as a console line.
#include <memory>
#include <string>
#include <vector>

#include "engine/base/file_util.h"
#include "engine/base/scoped_temp_dir.h"
#include "engine/content/browser/web_contents.h"
#include "engine/content/test/browser_test_environment.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace engine {
namespace {

using test::WebContentsRecorder;

// Loads small script pages and compares the lines they log with expected ones, first across a
// table of separate pages, then across two documents loaded in one WebContents. WritePage puts
// this harness ahead of a page's body and saves the file; Load starts a recorder, navigates and
// collects the reports once done() has logged, so a page must call done() after its last report. A
// string is reported bare and other values as JSON. thrown gives 'none' when nothing is thrown.
// The literals join without line breaks, so a // comment inside the script would swallow the code
// after it.
constexpr char kHarness[] =
    "<script>"
    "function report(name, value) {"
    "  console.log('r ' + name + ' ' + (typeof value === 'string' ? value :"
    "    JSON.stringify(value)));"
    "}"
    "function thrown(f) {"
    "  try { f(); return 'none'; } catch (e) {"
    "    return e.name + (e instanceof TypeError ? ' type' : ''); }"
    "}"
    "function done() { console.log('done'); }"
    "</script>";

// Holds what both tests share: the browser environment, a directory for the pages, and the write
// and load steps. The helpers return values, so they check with EXPECT; gtest's ASSERT macros work
// only in functions returning void.
class WebContentsLazyGlobalsTest : public ::testing::Test {
 protected:
  // A fatal failure here keeps the test body from running, so no page is written without a
  // directory.
  void SetUp() override { ASSERT_TRUE(temp_.CreateUniqueTempDir()); }

  // Saves a page as name + ".html" and returns its path for Load. A second page of the same name
  // in one test would share the first one's path, so names must differ.
  NativePath WritePage(const std::string& name, const std::string& body) {
    NativePath path = temp_.GetPath().Append(name + ".html");
    // The harness goes first because scripts run in document order: report, thrown and done must
    // exist as globals before the body's scripts call them.
    EXPECT_TRUE(WriteFile(path, std::string(kHarness) + body));
    return path;
  }

  // Loads `path` in `contents` and returns the lines its script reports.
  std::vector<std::string> Load(WebContents* contents, const NativePath& path) {
    // Made before the navigation starts, so that no early console line is missed. Each load has
    // its own recorder, so a "done" from an earlier page in the same contents can't end this wait.
    WebContentsRecorder recorder(contents);
    EXPECT_TRUE(contents->LoadUrl(CanonicalUrl("file://" + path.value())));
    // done() is the page's last call, so its line follows the reports. A script that throws midway
    // never reaches it, and the printed log then shows how far the page got.
    EXPECT_TRUE(recorder.WaitForLine("console 1 done"))
        << ::testing::PrintToString(recorder.log());
    return recorder.Reports();
  }

  // Declared before temp_, so it is destroyed after it. Each WebContents is a local of a test body
  // and is gone before either member.
  test::BrowserTestEnvironment environment_;
  ScopedTempDir temp_;
};

// One row of the table. The name serves both as the file's name and as the label on failures.
struct Page {
  const char* name;
  // The page's body after the harness: scripts and elements.
  const char* body;
  // Compared whole and in order, without the 'r ' that report puts in front: report('events work',
  // heard) with heard 'ping' logs "r events work ping" and is expected as "events work ping".
  std::vector<std::string> expected;
};

TEST_F(WebContentsLazyGlobalsTest, InterfaceObjectsBehaveAsDataProperties) {
  // The order of statements within a script matters, since even typeof counts as a read.
  // "wrapper-first" takes its prototypes before naming an interface, and "assign" writes Comment
  // before reading it. In "shadowed", var Event = 1 replaces the value while var Node, having no
  // initializer, leaves the function in place, hence [1,1,"function"]. "own names" reports the
  // names that were not found, so [] is the passing result. "TypeError type" means the error had
  // that name and was also an instance of the page's TypeError.
  const Page kPages[] = {
      {"types",
       "<body><script>"
       "report('typeof', [typeof Node, typeof Element, typeof HTMLElement,"
       "  typeof Event, typeof MouseEvent, typeof Storage]);"
       "report('instanceof', [document instanceof Document,"
       "  document.body instanceof HTMLElement,"
       "  document.body instanceof Element, document.body instanceof Node,"
       "  new MouseEvent('x') instanceof UIEvent,"
       "  new CustomEvent('x') instanceof Event]);"
       "report('chain', [Object.getPrototypeOf(HTMLElement.prototype) ==="
       "  Element.prototype, Object.getPrototypeOf(MouseEvent.prototype) ==="
       "  UIEvent.prototype,"
       "  HTMLElement.prototype.constructor === HTMLElement]);"
       "report('same object', [Event === window.Event, Event === self.Event,"
       "  Node === Node]);"
       "done();</script>",
       {"typeof [\"function\",\"function\",\"function\",\"function\","
        "\"function\",\"function\"]",
        "instanceof [true,true,true,true,true,true]", "chain [true,true,true]",
        "same object [true,true,true]"}},
      // Wrappers made before the page reads the names share their
      // prototypes with the interface objects read later.
      {"wrapper-first",
       "<body><p id=p>x</p><script>"
       "const p = document.getElementById('p');"
       "const text = p.firstChild;"
       "const protos = [Object.getPrototypeOf(p),"
       "  Object.getPrototypeOf(Object.getPrototypeOf(p)),"
       "  Object.getPrototypeOf(text)];"
       "report('later names', [protos[0] === HTMLElement.prototype,"
       "  protos[1] === Element.prototype, protos[2] === Text.prototype,"
       "  p instanceof HTMLElement, text instanceof Text]);"
       "done();</script>",
       {"later names [true,true,true,true,true]"}},
      {"descriptors",
       "<script>"
       "const d = Object.getOwnPropertyDescriptor(window, 'KeyboardEvent');"
       "report('descriptor', [typeof d.value, d.writable, d.configurable,"
       "  'get' in d, d.value === KeyboardEvent]);"
       "report('in', ['Event' in window, 'Comment' in window,"
       "  window.hasOwnProperty('DocumentFragment')]);"
       "const names = Object.getOwnPropertyNames(window);"
       "report('own names', ['Node', 'Element', 'HTMLElement', 'Document',"
       "  'Event', 'ShadowRoot', 'CSSStyleDeclaration']"
       "  .filter(n => !names.includes(n)));"
       "done();</script>",
       {"descriptor [\"function\",true,true,false,true]",
        "in [true,true,true]", "own names []"}},
      {"assign",
       "<script>"
       // Before any read, and after one.
       "window.Comment = 7; report('unread', [Comment, typeof Comment]);"
       "const original = FocusEvent; FocusEvent = 'mine';"
       "report('read', [FocusEvent, original.name]);"
       "const d = Object.getOwnPropertyDescriptor(window, 'FocusEvent');"
       "report('plain value', [d.value, d.writable, 'get' in d]);"
       "done();</script>",
       {"unread [7,\"number\"]", "read [\"mine\",\"FocusEvent\"]",
        "plain value [\"mine\",true,false]"}},
      {"delete",
       "<body><script>"
       "report('deleted', [delete window.Text, 'Text' in window,"
       "  typeof Text, delete window.Element, typeof Element]);"
       // The tree still works without the names.
       "const text = document.createTextNode('a');"
       "report('still wrapped', [text.nodeType,"
       "  Object.getPrototypeOf(text).constructor.name,"
       "  document.body instanceof Node]);"
       "done();</script>",
       {"deleted [true,false,\"undefined\",true,\"undefined\"]",
        "still wrapped [3,\"Text\",true]"}},
      {"shadowed",
       "<script>var Event = 1; var Node;</script><script>"
       "report('var', [Event, window.Event, typeof Node]);"
       "let heard = '';"
       "addEventListener('ping', e => { heard = e.type; });"
       "dispatchEvent(new CustomEvent('ping'));"
       "report('events work', heard);"
       "done();</script>",
       {"var [1,1,\"function\"]", "events work ping"}},
      // Prototypes have a wrapper's fields but wrap nothing, however they
      // were first reached.
      {"prototypes",
       "<body><script>"
       "const element = Object.getPrototypeOf("
       "  Object.getPrototypeOf(document.body));"
       "const nodeName = Object.getOwnPropertyDescriptor(Node.prototype,"
       "  'nodeName').get;"
       "report('not wrappers', [thrown(() => nodeName.call(element)),"
       "  thrown(() => nodeName.call(HTMLElement.prototype)),"
       "  thrown(() => Node.prototype.appendChild.call(Event.prototype,"
       "    document.body)),"
       "  thrown(() => Object.getOwnPropertyDescriptor(Event.prototype,"
       "    'type').get.call(MouseEvent.prototype))]);"
       "done();</script>",
       {"not wrappers [\"TypeError type\",\"TypeError type\","
        "\"TypeError type\",\"TypeError type\"]"}},
      // The window's other interfaces and functions are made on first read
      // too.
      {"other members",
       "<script>"
       "const params = new URL('http://h.test/?a=1').searchParams;"
       "report('reached first', [Object.getPrototypeOf(params) ==="
       "  URLSearchParams.prototype, thrown(() => URLSearchParams.prototype"
       "  .get.call(URLSearchParams.prototype, 'a'))]);"
       "report('typeof', [typeof URL, typeof Headers, typeof XMLHttpRequest,"
       "  typeof MutationObserver, typeof MessageChannel, typeof setTimeout,"
       "  typeof structuredClone]);"
       "report('instanceof', [new Headers() instanceof Headers,"
       "  new File([], 'f') instanceof Blob,"
       "  new MessageChannel().port1 instanceof MessagePort]);"
       "const d = Object.getOwnPropertyDescriptor(window, 'TextEncoder');"
       "report('descriptor', [d.writable, d.enumerable, d.configurable,"
       "  'get' in d, Object.getOwnPropertyNames(window).includes('fetch')]);"
       "const timer = setTimeout;"
       "setTimeout = 3; report('replaced', [setTimeout, delete window.Blob,"
       "  typeof Blob]);"
       "report('not wrappers', [thrown(() => Object.getOwnPropertyDescriptor("
       "  URL.prototype, 'href').get.call(URL.prototype)),"
       "  thrown(() => Headers.prototype.get.call(Headers.prototype, 'a'))]);"
       "timer(done, 0);</script>",
       {"reached first [true,\"TypeError type\"]",
        "typeof [\"function\",\"function\",\"function\",\"function\","
        "\"function\",\"function\",\"function\"]",
        "instanceof [true,true,true]",
        "descriptor [true,false,true,false,true]",
        "replaced [3,true,\"undefined\"]",
        "not wrappers [\"TypeError type\",\"TypeError type\"]"}},
  };
  for (const Page& page : kPages) {
    // Adds the page's name to failures raised inside WritePage and Load too, which otherwise point
    // at lines shared by every case.
    SCOPED_TRACE(page.name);
    std::unique_ptr<WebContents> contents =
        WebContents::Create(WebContents::CreateParams());
    // EXPECT lets the remaining pages run after one fails. The file is written before Load starts,
    // as arguments are evaluated before the call.
    EXPECT_EQ(Load(contents.get(), WritePage(page.name, page.body)),
              page.expected);
  }
}

// A second document of the same renderer gets interface objects of its own,
// from templates the first one made.
TEST_F(WebContentsLazyGlobalsTest, LaterDocumentsGetTheirOwnObjects) {
  // Both pages load in this one WebContents, unlike the table test, which makes a new one for each
  // page.
  std::unique_ptr<WebContents> contents =
      WebContents::Create(WebContents::CreateParams());
  // Used unchanged for both documents, so a difference between them comes from the load order. The
  // thrown check calls the nodeName getter on Element.prototype, which is no node and must be
  // refused with a TypeError in the later document as well.
  const std::string kChecks =
      "<body><script>"
      "report('checks', [document.body instanceof HTMLElement,"
      "  new MouseEvent('x') instanceof Event, typeof Element,"
      "  thrown(() => Object.getOwnPropertyDescriptor(Node.prototype,"
      "    'nodeName').get.call(Element.prototype))]);"
      "done();</script>";
  const std::vector<std::string> kExpected = {
      "checks [true,true,\"function\",\"TypeError type\"]"};
  // Has to run first: the second load is only a later document once this one has finished. The two
  // file names give the loads different URLs.
  EXPECT_EQ(Load(contents.get(), WritePage("first", kChecks)), kExpected);
  EXPECT_EQ(Load(contents.get(), WritePage("second", kChecks)), kExpected);
}

}  // namespace
}  // namespace engine

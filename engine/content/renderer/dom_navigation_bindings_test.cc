// The navigation interfaces seen from page script without a frame:
// PopStateEvent and HashChangeEvent, document.baseURI, element.click() and
// the window's popstate and hashchange handlers.
#include <memory>
#include <string>

#include "engine/content/renderer/document_script_test_fixture.h"
#include "gtest/gtest.h"

namespace engine {
namespace {

using DomNavigationBindingsTest = test::DocumentScriptTest;
using test::ScriptCase;

// Runs every case in one loaded page, so globals carry over from case to case; `var` lets a later
// script declare `e` again. Errors come back as text starting with "threw ", so they are compared
// like any other result.
TEST_F(DomNavigationBindingsTest, HistoryEventInterfaces) {
  Load("https://example.test/", "<p id=p></p>");
  // clang-format off
  const ScriptCase kCases[] = {
      {"var e = new PopStateEvent('popstate', {state: {n: 1}, bubbles: true});"
       "[e.state.n, e.state === e.state, e.type, e.bubbles, e.isTrusted,"
       " e instanceof Event].join()", "1,true,popstate,true,false,true"},
      {"new PopStateEvent('popstate').state", "null"},
      {"var e = new HashChangeEvent('hashchange', {oldURL: 'a#1', newURL: 'a#2'});"
       "[e.oldURL, e.newURL, e.cancelable, e instanceof Event].join()",
       "a#1,a#2,false,true"},
      {"new HashChangeEvent('hashchange').oldURL === ''", "true"},
      {"PopStateEvent('x')",
       "threw TypeError: Failed to construct 'PopStateEvent': Please use the 'new' operator."},
      {"new HashChangeEvent()", "threw TypeError: Failed to construct 'HashChangeEvent': 1 "
       "argument required, but only 0 present."},
      {"new PopStateEvent('x', 1)", "threw TypeError: Failed to construct 'PopStateEvent': "
       "parameter 2 is not of type 'PopStateEventInit'."},
      {"Object.getOwnPropertyDescriptor(HashChangeEvent.prototype, 'newURL').get.call({})",
       "threw TypeError: Illegal invocation: the receiver is not an Event."},
      // Dispatched at the window, to the handler properties too.
      {"var seen = []; onpopstate = e => seen.push('p' + e.state);"
       "onhashchange = e => seen.push(e.newURL);"
       "dispatchEvent(new PopStateEvent('popstate', {state: 7}));"
       "dispatchEvent(new HashChangeEvent('hashchange', {newURL: 'n'}));"
       "seen.join() + ' ' + (typeof onpopstate)", "p7,n function"},
  };
  // clang-format on
  for (const ScriptCase& test : kCases)
    EXPECT_EQ(Eval(test.script), test.expected) << test.script;
}

// Pins the choice of the base: the first <base> with an href wins, one with only a target is
// skipped, and one in the body counts too. "late/" replaces "page.html?q", giving /dir/late/,
// while an unparsable href falls back to the document's full URL, query included.
TEST_F(DomNavigationBindingsTest, BaseUri) {
  struct Case {
    const char* html;
    const char* base;
  };
  // clang-format off
  const Case kCases[] = {
      {"<p>", "https://example.test/dir/page.html?q"},
      {"<base href='/sub/'><base href='/second/'>", "https://example.test/sub/"},
      {"<base target=_self><base href='../up.html'>", "https://example.test/up.html"},
      {"<body><base href='late/'>", "https://example.test/dir/late/"},
      {"<base href='http://[bad'>", "https://example.test/dir/page.html?q"},
  };
  // clang-format on
  for (const Case& c : kCases) {
    // Each case gets a fresh document, so a <base> from the one before cannot affect it.
    Load("https://example.test/dir/page.html?q", c.html);
    EXPECT_EQ(Eval("document.baseURI"), c.base) << c.html;
  }
}

// Listens on the body rather than on the clicked elements, so the events are seen only if they
// bubble. The first click reports the span as its target although the link is its parent.
TEST_F(DomNavigationBindingsTest, ClickDispatchesAnUntrustedClick) {
  Load("https://example.test/", "<a id=a href='#x'><span id=s>s</span></a>");
  EXPECT_EQ(
      Eval("var seen = [];"
           "document.body.addEventListener('click', e => seen.push("
           "  [e.type, e.target.id, e.isTrusted, e.bubbles, e.cancelable,"
           "   e instanceof MouseEvent].join()));"
           "document.getElementById('s').click();"
           // Without a frame the link has nowhere to go; nothing breaks.
           "document.getElementById('a').click(); seen.join(' ')"),
      "click,s,false,true,true,true click,a,false,true,true,true");
  // A plain object wraps no node, so the native method must reject it instead of dispatching.
  EXPECT_EQ(Eval("HTMLElement.prototype.click.call({})"),
            "threw TypeError: Illegal invocation: the receiver is not an "
            "Element.");
}

}  // namespace
}  // namespace engine

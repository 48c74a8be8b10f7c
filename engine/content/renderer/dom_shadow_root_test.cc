// Shadow trees seen from page script: open and closed roots, a custom
// element rendering into its shadow tree with slotted children, slot
// assignment and slotchange, event retargeting and composedPath, lookups
// and markup inside a root, and a deep shadow tree.
#include <memory>
#include <string>

#include "engine/binding/test/binding_test_isolate.h"
#include "engine/content/renderer/dom_document.h"
#include "engine/content/renderer/dom_element.h"
#include "engine/content/renderer/dom_script_context.h"
#include "engine/content/renderer/html_replay.h"
#include "gtest/gtest.h"

namespace engine {
namespace {

// Fixture for tests that talk to the DOM through script. A test calls Load once, then Eval any
// number of times; the scripts all run in the one context held by main_, so globals such as host
// or root made by one Eval are still there for the next. The cases of a test therefore depend on
// their order.
class ShadowTreeTest : public test::BindingTest {
 protected:
  ShadowTreeTest() {
    // With the explicit policy, V8 leaves queued microtasks alone until Eval asks for a
    // checkpoint. Without it they could run as the script ends, and the slotchange cases could not
    // tell "not yet" from "delivered".
    isolate()->SetMicrotasksPolicy(v8::MicrotasksPolicy::kExplicit);
  }
  // The script context was built from the isolate and the document, so it goes first, while both
  // are still there.
  ~ShadowTreeTest() override { main_.reset(); }

  // Must come before Eval, which uses main_ unchecked. The markup is parsed before the script
  // context exists, so a custom element in it is already in the tree when a script defines its
  // class.
  void Load(std::string_view html) {
    document_ = DomDocument::Create("https://example.test/");
    ParseHtmlDocument(document_.get(), html);
    main_ = std::make_unique<DomScriptContext>(isolate(), document_, 0);
  }

  // Runs one script and gives its result as text, or "threw " and the error text, so that a case
  // can expect an exception in the same way as a value.
  std::string Eval(std::string_view source) {
    std::string output;
    bool ok = main_->RunScript(source, &output);
    // The output is already taken here, so work that this checkpoint runs shows up in the next
    // Eval. That is why a case can expect an empty log and the following one, a bare log.join(),
    // the events.
    isolate()->PerformMicrotaskCheckpoint();
    return ok ? output : "threw " + output;
  }

  // Declared before main_, so that it is destroyed after it.
  scoped_refptr<DomDocument> document_;
  std::unique_ptr<DomScriptContext> main_;
};

// A script and the exact text Eval must give for it. The script is also printed on failure, since
// the loop alone would not show which case broke.
struct Case {
  const char* script;
  const char* expected;
};

// The cases share host and root from the first one. Array join writes null as nothing, which
// explains the gaps: in "true,,true" the middle value is the null parentNode, and "closed," ends
// in the null shadowRoot. In the markup case "|||true||" holds two null document lookups, the
// connected flag, and then the empty innerHTML and textContent of the host. The last two cases
// take the host out and put it back, and the root's connection must follow.
TEST_F(ShadowTreeTest, RootsOpenAndClosed) {
  Load("<body><div id=open></div><span id=closed></span><p id=p></p></body>");
  // clang-format off
  const Case kCases[] = {
      {"var host = document.getElementById('open');"
       "var root = host.attachShadow({mode: 'open'});"
       "[root instanceof ShadowRoot, root instanceof DocumentFragment, root.host === host,"
       " root.mode, host.shadowRoot === root, root.parentNode, root.isConnected].join()",
       "true,true,true,open,true,,true"},
      {"var closedRoot = document.getElementById('closed').attachShadow({mode: 'closed'});"
       "[closedRoot.mode, document.getElementById('closed').shadowRoot].join()", "closed,"},
      {"host.attachShadow({mode: 'open'})",
       "threw NotSupportedError: Shadow root cannot be created on a host which already hosts "
       "a shadow tree."},
      {"document.createElement('input').attachShadow({mode: 'open'})",
       "threw NotSupportedError: This element does not support attachShadow"},
      {"document.getElementById('p').attachShadow({})",
       "threw TypeError: Failed to execute 'attachShadow' on 'Element': The provided value of "
       "'mode' is not 'open' or 'closed'."},
      // Markup and lookups inside the root; the document does not see them.
      {"root.innerHTML = '<b id=inner class=c>x</b><style>b { color: red }</style>';"
       "[root.innerHTML, root.querySelector('.c').id, root.getElementById ? 'has' : 'no',"
       " document.getElementById('inner'), document.querySelector('.c'),"
       " root.firstChild.isConnected, host.innerHTML, host.textContent].join('|')",
       "<b id=\"inner\" class=\"c\">x</b><style>b { color: red }</style>|inner|no|||true||"},
      {"host.remove(); [root.isConnected, root.firstChild.isConnected].join()", "false,false"},
      {"document.body.append(host); root.firstChild.isConnected", "true"},
  };
  // clang-format on
  for (const Case& c : kCases)
    EXPECT_EQ(Eval(c.script), c.expected) << c.script;
}

TEST_F(ShadowTreeTest, ACustomElementRendersIntoItsShadowTreeWithSlots) {
  // The children cover the ways to be assigned: t names the title slot, one and the bare text name
  // none and go to the default slot ds, and two names a slot that is not there, so its
  // assignedSlot is null.
  Load("<body><x-card id=card><h2 slot=title id=t>Hello</h2>"
       "<p id=one>one</p>text<p id=two slot=missing>two</p></x-card></body>");
  // x-card is already in the document, so define upgrades it on the spot: the constructor builds
  // the shadow tree, then connectedCallback logs. The log is joined before microtasks run, so no
  // slotchange can be in it, and later cases clear it before they change anything. In those, es
  // gains both extra and two yet fires once, and ds is logged before es although es changed first.
  EXPECT_EQ(Eval("var log = [];"
                 "class XCard extends HTMLElement {"
                 "  constructor() { super();"
                 "    this.attachShadow({mode: 'open'}).innerHTML ="
                 "      '<header><slot name=title id=ts>no title</slot></header>'"
                 "      + '<slot id=ds></slot><slot name=empty id=es><i>fallback</i></slot>';"
                 "    this.shadowRoot.addEventListener('slotchange', e => log.push("
                 "        'slotchange ' + e.target.id));"
                 "  }"
                 "  connectedCallback() { log.push('connected'); } }"
                 "customElements.define('x-card', XCard); log.join()"),
            "connected");
  // clang-format off
  const Case kCases[] = {
      {"var card = document.getElementById('card'); var r = card.shadowRoot;"
       "var ids = l => l.map(n => n.id || n.nodeName).join(' ');"
       "[ids(r.querySelector('#ts').assignedNodes()),"
       " ids(r.querySelector('#ds').assignedNodes()),"
       " ids(r.querySelector('#ds').assignedElements()),"
       " ids(r.querySelector('#es').assignedNodes()),"
       " ids(r.querySelector('#es').assignedNodes({flatten: true}))].join(' | ')",
       "t | one #text | one |  | I"},
      {"document.getElementById('one').assignedSlot.id + ' ' + document.getElementById('two').assignedSlot",
       "ds null"},
      // Slot changes come together in a microtask, one event per slot, in
      // tree order.
      {"log = []; var extra = document.createElement('span'); extra.slot = 'empty';"
       "card.append(extra); document.getElementById('two').setAttribute('slot', 'empty');"
       "document.getElementById('one').remove(); log.join()", ""},
      {"log.join()", "slotchange ds,slotchange es"},
      // A slot that leaves the tree is told it lost its nodes.
      {"log = []; var es = r.querySelector('#es');"
       "es.addEventListener('slotchange', () => log.push('removed slot told'));"
       "es.remove(); log.join()", ""},
      {"log.join()", "removed slot told"},
  };
  // clang-format on
  for (const Case& c : kCases)
    EXPECT_EQ(Eval(c.script), c.expected) << c.script;
}

TEST_F(ShadowTreeTest, EventsAreRetargetedAndClosedTreesHidden) {
  // light is a child of the host and gets slotted; the second div stays free for the closed tree
  // of a later case.
  Load("<body><div id=host><span id=light>light</span></div>"
       "<div id=closed></div></body>");
  // Every listener logs label:target:path, with ids where there are some and node names otherwise,
  // so the root reads as #document-fragment. For a composed event from inner, the host's listener
  // sees host as target but the full path, as the tree is open; for the closed tree the outer
  // paths begin at closed. This is an ASSERT because the cases use root, seen and watch.
  ASSERT_EQ(Eval("var host = document.getElementById('host');"
                 "var root = host.attachShadow({mode: 'open'});"
                 "root.innerHTML = '<div id=wrap><slot id=s></slot><b id=inner>b</b></div>';"
                 "var seen = [];"
                 "var nameOf = n => n === window ? 'window' : (n.id || n.nodeName);"
                 "var watch = (node, label) => node.addEventListener('ping', e => seen.push("
                 "    label + ':' + nameOf(e.target) + ':' + e.composedPath().map(nameOf).join('/')));"
                 "watch(root.querySelector('#inner'), 'inner');"
                 "watch(root, 'root'); watch(host, 'host'); watch(document, 'doc');"
                 "'ready'"),
            "ready");
  // clang-format off
  const Case kCases[] = {
      {"seen = []; root.querySelector('#inner').dispatchEvent("
       "    new Event('ping', {bubbles: true, composed: true})); seen.join(' ')",
       "inner:inner:inner/wrap/#document-fragment/host/BODY/HTML/#document/window "
       "root:inner:inner/wrap/#document-fragment/host/BODY/HTML/#document/window "
       "host:host:inner/wrap/#document-fragment/host/BODY/HTML/#document/window "
       "doc:host:inner/wrap/#document-fragment/host/BODY/HTML/#document/window"},
      // Not composed: the event stays in the shadow tree.
      {"seen = []; root.querySelector('#inner').dispatchEvent("
       "    new Event('ping', {bubbles: true})); seen.join(' ')",
       "inner:inner:inner/wrap/#document-fragment root:inner:inner/wrap/#document-fragment"},
      // A slotted node's path goes through its slot.
      {"seen = []; document.getElementById('light').dispatchEvent("
       "    new Event('ping', {bubbles: true})); seen.join(' ')",
       "root:light:light/s/wrap/#document-fragment/host/BODY/HTML/#document/window "
       "host:light:light/s/wrap/#document-fragment/host/BODY/HTML/#document/window "
       "doc:light:light/s/wrap/#document-fragment/host/BODY/HTML/#document/window"},
      // A closed tree's nodes are hidden from listeners outside it.
      {"var closed = document.getElementById('closed');"
       "var hidden = closed.attachShadow({mode: 'closed'}); hidden.innerHTML = '<i id=secret></i>';"
       "seen = []; watch(closed, 'closed'); watch(hidden.firstChild, 'secret');"
       "hidden.firstChild.dispatchEvent(new Event('ping', {bubbles: true, composed: true}));"
       "seen.join(' ')",
       "secret:secret:secret/#document-fragment/closed/BODY/HTML/#document/window "
       "closed:closed:closed/BODY/HTML/#document/window "
       "doc:closed:closed/BODY/HTML/#document/window"},
      {"var after = new Event('ping', {composed: true}); hidden.firstChild.dispatchEvent(after);"
       "[after.target, after.composedPath().length].join()", ",0"},
  };
  // clang-format on
  for (const Case& c : kCases)
    EXPECT_EQ(Eval(c.script), c.expected) << c.script;
}

TEST_F(ShadowTreeTest, CustomElementsInsideShadowTreesConnect) {
  Load("<body><div id=host></div></body>");
  // The log is read in the same script that moves the host, so the callbacks must have run before
  // each DOM call returns. Filling the root of a connected host connects the element, removing the
  // host disconnects it, and appending it again connects it a second time.
  EXPECT_EQ(Eval("var log = [];"
                 "customElements.define('x-in', class extends HTMLElement {"
                 "  connectedCallback() { log.push('in ' + this.isConnected); }"
                 "  disconnectedCallback() { log.push('out'); } });"
                 "var host = document.getElementById('host');"
                 "host.attachShadow({mode: 'open'}).innerHTML = '<x-in></x-in>';"
                 "host.remove(); document.body.append(host); log.join()"),
            "in true,out,in true");
}

// Connection walks, lookups, slot assignment and event paths go by loops,
// not by recursion on the depth.
TEST_F(ShadowTreeTest, ADeepShadowTreeWorksWithoutRecursion) {
  Load("<body><div id=host><b id=light></b></div></body>");
  // Removing and appending the host walks the whole tree once each way. The event then starts at
  // the slotted light node, whose path is light, the slot, 100000 divs, the shadow root, host,
  // body, html, document and window: 1 + 1 + 100000 + 6 = 100008.
  EXPECT_EQ(Eval("var host = document.getElementById('host');"
                 "var root = host.attachShadow({mode: 'open'});"
                 "var node = root;"
                 "for (var i = 0; i < 100000; i++)"
                 "  node = node.appendChild(document.createElement('div'));"
                 "node.appendChild(document.createElement('slot'));"
                 "host.remove(); document.body.append(host);"
                 "var hops = 0; document.addEventListener('deep', e => {"
                 "  hops = e.composedPath().length; });"
                 "document.getElementById('light').dispatchEvent("
                 "    new Event('deep', {bubbles: true}));"
                 "[root.querySelector('slot').isConnected,"
                 " root.querySelector('slot').assignedNodes()[0].id, hops].join()"),
            "true,light,100008");
}

}  // namespace
}  // namespace engine

// Custom elements and mutation observers seen from page script: reactions
// and their order, upgrades, whenDefined, the definition checks, the
// embedder's reserved names, observer records of each kind with old values,
// and the mutation hook other code registers on.
#include <memory>
#include <string>
#include <vector>

#include "engine/binding/test/binding_test_isolate.h"
#include "engine/content/renderer/dom_custom_elements.h"
#include "engine/content/renderer/dom_document.h"
#include "engine/content/renderer/dom_element.h"
#include "engine/content/renderer/dom_mutation_hook.h"
#include "engine/content/renderer/dom_script_context.h"
#include "engine/content/renderer/html_replay.h"
#include "gtest/gtest.h"

namespace engine {
namespace {

// These tests run page script against a parsed document and compare the string the script returns
// with an expected one, for custom element definitions and reactions, mutation observers and the
// native mutation listener. A test calls Load first, which builds the document and then the script
// context over it, and then Eval for each step. Eval captures the script's result before it runs
// the microtasks, so one call shows the state ahead of them and the next call shows what they did.
// Script globals such as `log` and `seen` last until the next Load, so the steps of a test build
// on one another.
class CustomElementsTest : public test::BindingTest {
 protected:
  // With the explicit policy V8 runs no microtasks by itself when a script ends. That lets Eval
  // place the checkpoint after the result is taken, which the tests of delayed delivery depend on.
  CustomElementsTest() {
    isolate()->SetMicrotasksPolicy(v8::MicrotasksPolicy::kExplicit);
  }
  // Both contexts were made on the base fixture's isolate, so they are dropped here, before the
  // base destructor runs. `document_` is a member and goes after this body.
  ~CustomElementsTest() override {
    isolated_.reset();
    main_.reset();
  }

  // The markup is parsed before the context exists, so its elements are in the tree before any
  // definition can be made. A second call replaces the document and the main context, and with
  // them every script global. `isolated_` is left as it was.
  void Load(std::string_view html) {
    document_ = DomDocument::Create("https://example.test/");
    ParseHtmlDocument(document_.get(), html);
    main_ = std::make_unique<DomScriptContext>(isolate(), document_, 0);
  }

  // Runs `source` as a task, then the microtasks: its result, or "threw
  // Name: message".
  std::string Eval(std::string_view source,
                   DomScriptContext* context = nullptr) {
    // On failure RunScript's output is the error text, and the "threw " prefix keeps it apart from
    // an ordinary string result. The checkpoint runs in both cases, and what it changes can't show
    // in this call's return value.
    std::string output;
    bool ok = (context ? context : main_.get())->RunScript(source, &output);
    isolate()->PerformMicrotaskCheckpoint();
    return ok ? output : "threw " + output;
  }

  // Held by the fixture as well as handed to the contexts, so that tests can reach the tree from
  // C++ without going through script.
  scoped_refptr<DomDocument> document_;
  std::unique_ptr<DomScriptContext> main_;
  // Set by the one test that needs a second context on the same document; Eval uses it when it is
  // passed as the second argument.
  std::unique_ptr<DomScriptContext> isolated_;
};

// A class logging every reaction as "what:argument" into `log`.
constexpr char kLoggingElement[] = R"(
  var log = [];
  class XLog extends HTMLElement {
    static get observedAttributes() { return ['a']; }
    constructor() { super(); log.push('ctor:' + this.isConnected); }
    connectedCallback() { log.push('connected'); }
    disconnectedCallback() { log.push('disconnected'); }
    attributeChangedCallback(name, oldValue, newValue) {
      log.push('attr:' + name + ':' + oldValue + ':' + newValue);
    }
  }
)";

// The `seen` array snapshots the log after each DOM call, so a reaction that ran late would turn
// up in a later snapshot than expected. Setting 'b' adds nothing, because the class observes just
// 'a'.
TEST_F(CustomElementsTest, ReactionsRunInOrderBeforeTheCallReturns) {
  Load("<body></body>");
  ASSERT_EQ(Eval(kLoggingElement), "undefined");
  // The rows share one context and must stay in this order: the first defines the element, the
  // second makes `e`, and the third reads it. In the last row the result is "undefined" only if
  // the first lookup matched, since otherwise `&&` would yield "false".
  struct Case {
    const char* script;
    const char* expected;
  };
  // clang-format off
  const Case kCases[] = {
      {"customElements.define('x-log', XLog); log.length", "0"},
      // createElement constructs at once; each later call sees its
      // reactions done when it returns.
      {"var e = document.createElement('x-log'); var seen = [log.join()];"
       "e.setAttribute('a', '1'); seen.push(log.join());"
       "e.setAttribute('b', '2'); document.body.appendChild(e); seen.push(log.join());"
       "e.setAttribute('a', '3'); e.removeAttribute('a'); e.remove(); seen.push(log.join());"
       "seen.join(' | ')",
       "ctor:false | ctor:false,attr:a:null:1 | ctor:false,attr:a:null:1,connected | "
       "ctor:false,attr:a:null:1,connected,attr:a:1:3,attr:a:3:null,disconnected"},
      {"e instanceof XLog && e instanceof HTMLElement && e.localName", "x-log"},
      {"log = []; var n = new XLog(); [n.localName, n.isConnected, log.join()].join()",
       "x-log,false,ctor:false"},
      {"log = []; document.body.innerHTML = '<x-log a=q></x-log>'; log.join()",
       "ctor:true,attr:a:null:q,connected"},
      {"document.body.firstChild instanceof XLog", "true"},
      {"customElements.get('x-log') === XLog && customElements.get('x-none')", "undefined"},
  };
  // clang-format on
  for (const Case& c : kCases)
    EXPECT_EQ(Eval(c.script), c.expected) << c.script;
}

TEST_F(CustomElementsTest, ElementsAlreadyInTheDocumentAreUpgraded) {
  // One candidate sits directly in the body and one is nested, so the expected log also fixes the
  // order of upgrades. The x-other element has no definition at any point and must add nothing to
  // the log.
  Load("<body><x-up id=one a=5></x-up><div><x-up id=two></x-up></div>"
       "<x-other></x-other></body>");
  // Taking `early` before the definition creates its script wrapper as a plain element. The later
  // check of `early.hello` then shows that the upgrade changed this same object and did not hand
  // out a new one.
  EXPECT_EQ(Eval("var early = document.getElementById('one');"
                 "early instanceof HTMLElement && !(early.hello)"),
            "true");
  ASSERT_EQ(Eval(kLoggingElement), "undefined");
  // The log holds 'one' with its attribute, then 'two', which has none. `detached` was created
  // before the definition and is not in the document, so it adds no entry here.
  EXPECT_EQ(Eval("class XUp extends XLog { get hello() { return 'hi ' + this.id; } }"
                 "var detached = document.createElement('x-up');"
                 "customElements.define('x-up', XUp); log.join()"),
            "ctor:true,attr:a:null:5,connected,ctor:true,connected");
  // The same wrapper, now of the class; a detached element waits for its
  // connection.
  EXPECT_EQ(Eval("[early.hello, document.getElementById('two').hello,"
                 " detached.hello].join()"),
            "hi one,hi two,");
  // Appending upgrades the detached element. The constructor already sees isConnected as true,
  // because the insertion comes first and the upgrade follows. The id is unset, so the greeting
  // ends after "hi ".
  EXPECT_EQ(Eval("log = []; document.body.append(detached); [detached.hello, log.join()].join()"),
            "hi ,ctor:true,connected");
}

TEST_F(CustomElementsTest, ParsedElementsUpgradeInAMicrotask) {
  Load("<body></body>");
  ASSERT_EQ(Eval(kLoggingElement), "undefined");
  // Defined before the parse, so what is left to observe is when the parsed element gets its
  // class, not whether a definition exists.
  ASSERT_EQ(Eval("customElements.define('x-log', XLog)"), "undefined");
  // The parser's insertion is no DOM call from script.
  scoped_refptr<DomNode> parsed =
      ParseHtmlFragment(document_.get(), "body", "<x-log a=7></x-log>");
  // Appending from C++ means there is no script call whose return could run the reactions, so they
  // are left for the microtask queue.
  ASSERT_TRUE(document_->body()->AppendChild(parsed.get()).ok());
  // The log reads as empty because Eval takes the result ahead of its checkpoint. An upgrade made
  // directly during AppendChild would already show here.
  EXPECT_EQ(Eval("log.join()"), "");
  isolate()->PerformMicrotaskCheckpoint();
  EXPECT_EQ(Eval("log.join()"), "ctor:true,attr:a:null:7,connected");
}

TEST_F(CustomElementsTest, WhenDefinedResolvesWithTheConstructor) {
  Load("<body></body>");
  // "got.length" is 0 even though the name is defined within the same script, as promise callbacks
  // wait for the checkpoint at the end of Eval.
  EXPECT_EQ(Eval("var got = [];"
                 "customElements.whenDefined('x-later').then(c => got.push(c.name));"
                 "customElements.whenDefined('nohyphen').catch(e => got.push(e.name));"
                 "class XLater extends HTMLElement {}"
                 "customElements.define('x-later', XLater);"
                 "customElements.whenDefined('x-later').then(c => got.push('again ' + c.name));"
                 "got.length"),
            "0");
  // The rejection for 'nohyphen' comes first because that promise is settled as soon as it is
  // made, while the first 'x-later' promise stays pending until define runs. The call made after
  // define comes last.
  EXPECT_EQ(Eval("got.join()"), "SyntaxError,XLater,again XLater");
}

TEST_F(CustomElementsTest, DefinitionChecks) {
  Load("<body></body>");
  // `A` is registered up front so the table can reuse both halves of the pair: the name 'x-a' with
  // another class, and the class `A` under another name.
  ASSERT_EQ(Eval("class A extends HTMLElement {}; customElements.define('x-a', A)"),
            "undefined");
  // Each row expects a throw, and the full message is compared, so a change of wording in the
  // bindings shows up here too.
  struct Case {
    const char* script;
    const char* expected;
  };
  // clang-format off
  const Case kCases[] = {
      {"customElements.define('nodash', class extends HTMLElement {})",
       "threw SyntaxError: \"nodash\" is not a valid custom element name"},
      {"customElements.define('X-up', class extends HTMLElement {})",
       "threw SyntaxError: \"X-up\" is not a valid custom element name"},
      {"customElements.define('font-face', class extends HTMLElement {})",
       "threw SyntaxError: \"font-face\" is not a valid custom element name"},
      {"customElements.define('x-a', class extends HTMLElement {})",
       "threw NotSupportedError: the name \"x-a\" has already been used with this registry"},
      {"customElements.define('x-b', A)",
       "threw NotSupportedError: this constructor has already been used with this registry"},
      {"customElements.define('x-c', {})",
       "threw TypeError: Failed to execute 'define': parameter 2 is not a constructor."},
      {"customElements.define('x-d', class extends HTMLElement {}, {extends: 'p'})",
       "threw NotSupportedError: Customized built-in elements are not supported."},
      {"class B extends HTMLElement {}; B.prototype.connectedCallback = 5;"
       "customElements.define('x-e', B)",
       "threw TypeError: Failed to execute 'define': the 'connectedCallback' property is "
       "not a function."},
      // Not defined, or the plain class.
      {"new HTMLElement()", "threw TypeError: Illegal constructor"},
      {"new (class extends HTMLElement {})()", "threw TypeError: Illegal constructor"},
      {"customElements.define.call({}, 'x-f', class {})",
       "threw TypeError: Illegal invocation: the receiver is not a CustomElementRegistry."},
  };
  // clang-format on
  for (const Case& c : kCases)
    EXPECT_EQ(Eval(c.script), c.expected) << c.script;
}

TEST_F(CustomElementsTest, AThrowingConstructorIsReportedAndLeavesTheElementPlain) {
  Load("<body><x-bad></x-bad></body>");
  // The element counts as an XBad because super() had already returned it with the class's
  // prototype before the constructor threw. `window.reached` is undefined, which join() renders as
  // nothing, hence the trailing comma.
  EXPECT_EQ(Eval("class XBad extends HTMLElement {"
                 "  constructor() { super(); throw new Error('no'); }"
                 "  connectedCallback() { window.reached = true; } }"
                 "customElements.define('x-bad', XBad);"
                 "[document.body.firstChild instanceof XBad, window.reached].join()"),
            "true,");
  // The constructor's exception does not come out of define: Eval returned a normal result, and
  // the error is found in the context's list of reported errors.
  ASSERT_EQ(main_->reported_errors().size(), 1u);
  EXPECT_EQ(main_->reported_errors()[0], "Error: no");
  // A failed element is not tried again.
  EXPECT_EQ(Eval("document.body.append(document.body.firstChild); window.reached"),
            "undefined");
}

TEST_F(CustomElementsTest, EmbedderNamesOnlyInsideTheScope) {
  Load("<body></body>");
  // The name is added through a static call, not through this test's context or document. It has
  // to be added before the first define, which is expected to fail because of it.
  CustomElementRegistry::AddEmbedderElementName("x-embedder-view");
  EXPECT_EQ(Eval("customElements.define('x-embedder-view', class extends HTMLElement {})"),
            "threw NotSupportedError: The name \"x-embedder-view\" is reserved by the "
            "runtime.");
  // The refused definition must leave nothing behind, or the define inside the scope below would
  // fail as a duplicate.
  EXPECT_EQ(Eval("customElements.get('x-embedder-view')"), "undefined");
  {
    // The scope lasts as long as this object. The inner block ends it before the IsActive check,
    // which shows that the permission does not outlive the object.
    EmbedderElementDefinitionScope scope;
    EXPECT_EQ(Eval("class V extends HTMLElement {};"
                   "customElements.define('x-embedder-view', V);"
                   "customElements.get('x-embedder-view') === V"),
              "true");
  }
  EXPECT_FALSE(EmbedderElementDefinitionScope::IsActive());
}

TEST_F(CustomElementsTest, IsolatedWorldsHaveNoRegistry) {
  Load("<body></body>");
  // This context shares the document with `main_` but is created with 7 where Load passes 0.
  // `customElements` is expected to be null in it, not undefined, so the property itself still
  // exists.
  isolated_ = std::make_unique<DomScriptContext>(isolate(), document_, 7);
  EXPECT_EQ(Eval("customElements === null", isolated_.get()), "true");
}

// ---- MutationObserver ----

constexpr char kRecordText[] = R"(
  var seen = [];
  function describe(records) {
    return records.map(r => r.type + ':' + (r.target.id || r.target.nodeName) +
        (r.attributeName ? ':' + r.attributeName : '') +
        (r.addedNodes.length ? ':+' + r.addedNodes.length : '') +
        (r.removedNodes.length ? ':-' + r.removedNodes.length : '') +
        ':' + r.oldValue).join(' ');
  }
)";

TEST_F(CustomElementsTest, ObserverRecordsOfEachKindWithOldValues) {
  Load("<body><div id=root a=1><p id=child>text</p></div></body>");
  ASSERT_EQ(Eval(kRecordText), "undefined");
  // `options` goes into the observe call as source text and `change` is run right after it in the
  // same script. `expected` is the text `describe` makes of the records, with oldValue printed as
  // null where it was not asked for.
  struct Case {
    const char* options;
    const char* change;
    const char* expected;
  };
  // clang-format off
  const Case kCases[] = {
      {"{childList: true}", "root.append(document.createElement('i')); root.firstChild.remove()",
       "childList:root:+1:null childList:root:-1:null"},
      {"{attributes: true, attributeOldValue: true}",
       "root.setAttribute('a', '2'); root.setAttribute('b', 'x'); root.removeAttribute('a')",
       "attributes:root:a:1 attributes:root:b:null attributes:root:a:2"},
      {"{attributeFilter: ['b']}", "root.setAttribute('a', '2'); root.setAttribute('b', 'y')",
       "attributes:root:b:null"},
      {"{attributeOldValue: true, attributeFilter: ['a']}", "root.setAttribute('a', '9')",
       "attributes:root:a:1"},
      {"{characterData: true, characterDataOldValue: true, subtree: true}",
       "child.firstChild.data = 'new'; child.firstChild.textContent = 'newer'",
       "characterData:#text:text characterData:#text:new"},
      // Without subtree only the target's own changes.
      {"{attributes: true, characterData: true, childList: true}",
       "child.setAttribute('z', '1'); child.firstChild.data = 'x'", ""},
      {"{attributes: true, subtree: true}", "child.setAttribute('z', '1')",
       "attributes:child:z:null"},
  };
  // clang-format on
  for (const Case& c : kCases) {
    // A fresh document for each row puts attribute 'a' back to 1 and the text back to "text", and
    // leaves no observer from the row before. The helper script has to be loaded again, since the
    // old context is gone.
    Load("<body><div id=root a=1><p id=child>text</p></div></body>");
    ASSERT_EQ(Eval(kRecordText), "undefined");
    // The callback also checks its second argument against `o`, and adds ' wrong observer' to the
    // text if the observer passed in is not the one that was registered.
    std::string script =
        std::string("var root = document.getElementById('root');"
                    "var child = document.getElementById('child');"
                    "var o = new MutationObserver((r, self) => seen.push("
                    "describe(r) + (self === o ? '' : ' wrong observer')));"
                    "o.observe(root, ") +
        c.options + "); " + c.change + "; seen.length";
    // Delivered in a microtask, not during the change.
    EXPECT_EQ(Eval(script), "0") << c.options;
    // Deliveries are joined with '|' and the records inside one with a space. No expected string
    // holds a '|', so all changes of a row must arrive in a single callback.
    EXPECT_EQ(Eval("seen.join('|')"), c.expected) << c.options;
  }
}

TEST_F(CustomElementsTest, TakeRecordsDisconnectAndObserveErrors) {
  Load("<body><div id=root></div></body>");
  ASSERT_EQ(Eval(kRecordText), "undefined");
  // The taken record names its target 'r2' because `describe` reads the id after the change. The
  // first title change is queued when disconnect is called and must be dropped, and the second
  // comes after it.
  EXPECT_EQ(Eval("var root = document.getElementById('root');"
                 "var o = new MutationObserver(r => seen.push(describe(r)));"
                 "o.observe(root, {attributes: true});"
                 "root.id = 'r2'; var taken = describe(o.takeRecords());"
                 "root.title = 't'; o.disconnect(); root.title = 'u'; taken"),
            "attributes:r2:id:null");
  // This runs after the checkpoint of the previous Eval, so zero means that nothing was delivered:
  // not the taken record, and not the ones around disconnect.
  EXPECT_EQ(Eval("seen.length"), "0");
  // The rows reuse `o` and `root` from the script above. The first row passes no kind of change at
  // all, the next two ask for an old value while turning its kind off, and the rest pass a wrong
  // argument, callback, call form or receiver.
  struct Case {
    const char* script;
    const char* expected;
  };
  // clang-format off
  const Case kCases[] = {
      {"o.observe(root, {})",
       "threw TypeError: Failed to execute 'observe' on 'MutationObserver': The options "
       "object must set at least one of 'attributes', 'characterData', or 'childList' to "
       "true."},
      {"o.observe(root, {childList: true, attributes: false, attributeOldValue: true})",
       "threw TypeError: Failed to execute 'observe' on 'MutationObserver': The options "
       "object may only set 'attributeOldValue' to true when 'attributes' is true or not "
       "present."},
      {"o.observe(root, {childList: true, characterData: false, characterDataOldValue: true})",
       "threw TypeError: Failed to execute 'observe' on 'MutationObserver': The options "
       "object may only set 'characterDataOldValue' to true when 'characterData' is true "
       "or not present."},
      {"o.observe({}, {childList: true})",
       "threw TypeError: Failed to execute 'observe' on 'MutationObserver': parameter 1 "
       "is not of type 'Node'."},
      {"new MutationObserver(5)",
       "threw TypeError: Failed to construct 'MutationObserver': parameter 1 is not of "
       "type 'Function'."},
      {"MutationObserver(() => {})",
       "threw TypeError: Failed to construct 'MutationObserver': Please use the 'new' "
       "operator."},
      {"MutationObserver.prototype.takeRecords.call({})",
       "threw TypeError: Illegal invocation: the receiver is not a MutationObserver."},
  };
  // clang-format on
  for (const Case& c : kCases)
    EXPECT_EQ(Eval(c.script), c.expected) << c.script;
}

TEST_F(CustomElementsTest, ACallbackThatThrowsIsReportedAndOthersStillRun) {
  Load("<body><div id=root></div></body>");
  // The throwing observer is registered first, so an exception that stopped the delivery loop
  // would leave `got` empty. `r.length` counts records, not the nodes in them.
  EXPECT_EQ(Eval("var got = []; var root = document.getElementById('root');"
                 "new MutationObserver(() => { throw new Error('first'); })"
                 "    .observe(root, {childList: true});"
                 "new MutationObserver(r => got.push(r.length))"
                 "    .observe(root, {childList: true});"
                 "root.append('a', 'b'); got.length"),
            "0");
  EXPECT_EQ(Eval("got.join()"), "2");
  // Exactly one report is expected: the second observer must not add one, and the first is not
  // called again for the same change.
  ASSERT_EQ(main_->reported_errors().size(), 1u);
  EXPECT_EQ(main_->reported_errors()[0], "Error: first");
}

// The hook other code registers on hears what script does.
class RecordingListener : public DomMutationListener {
 public:
  // The two sibling parameters are left unnamed because the log shows the kind of change and the
  // child, not its position.
  void ChildListChanged(DomNode* parent,
                        DomNode* child,
                        bool added,
                        DomNode*,
                        DomNode*) override {
    log.push_back(std::string(added ? "+" : "-") + child->NodeName());
  }
  // A null `new_value` stands for a removed attribute and is logged as "(none)". The old value is
  // not recorded.
  void AttributeChanged(DomElement* element,
                        const std::string& name,
                        const std::string* old_value,
                        const std::string* new_value) override {
    log.push_back("@" + name + "=" + (new_value ? *new_value : "(none)"));
  }
  // The new text is read from the node itself, so the entry is right only if the hook is called
  // after the data has changed. For 'x' replaced by 'y' it gives "~x>y".
  void CharacterDataChanged(DomNode* node,
                            const std::string& old_data) override {
    log.push_back("~" + old_data + ">" + node->data());
  }
  // Called per element, not per subtree: taking out the datalist with its option logs two lines.
  void ElementConnectionChanged(DomElement* element, bool connected) override {
    log.push_back((connected ? "in:" : "out:") + element->local_name());
  }
  std::vector<std::string> log;
};

TEST_F(CustomElementsTest, TheMutationHookHearsEveryKindOfChange) {
  Load("<body></body>");
  // The listener lives on the stack while the document belongs to the fixture, so it has to be
  // removed before this function returns.
  RecordingListener listener;
  document_->AddMutationListener(&listener);
  EXPECT_EQ(Eval("var d = document.createElement('datalist');"
                 "d.innerHTML = '<option>x</option>';"
                 "document.body.append(d); d.setAttribute('id', 'l');"
                 "d.firstChild.firstChild.data = 'y'; d.remove(); 'done'"),
            "done");
  document_->RemoveMutationListener(&listener);
  // Made after the listener was removed. Any entry it caused would break the exact comparison
  // below.
  EXPECT_EQ(Eval("document.body.append(document.createElement('b')); 'again'"),
            "again");
  // The markup is parsed into a fragment of the document first.
  const std::vector<std::string> kExpected = {
      "+OPTION", "+#text", "-OPTION", "+OPTION", "+DATALIST", "in:datalist", "in:option", "@id=l",
      "~x>y",    "-DATALIST", "out:datalist", "out:option"};
  // The option is logged twice as added, first in the fragment and then in the datalist, with a
  // removal between. Neither step logs "in:", because the datalist is not in the document until it
  // is appended.
  EXPECT_EQ(listener.log, kExpected);
}

}  // namespace
}  // namespace engine

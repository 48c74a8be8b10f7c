// The document model seen from page script: tree calls and their errors,
// lookups, styles, events and their order, inline handlers, scripts run by
// the replay, wrappers per world and their lifetime, and a small page.
#include <memory>
#include <string>
#include <vector>

#include "engine/binding/test/binding_test_isolate.h"
#include "engine/content/renderer/dom_document.h"
#include "engine/content/renderer/dom_element.h"
#include "engine/content/renderer/dom_event.h"
#include "engine/content/renderer/dom_script_context.h"
#include "engine/content/renderer/html_replay.h"
#include "engine/content/renderer/html_serializer.h"
#include "gtest/gtest.h"

namespace engine {
namespace {

// Fixture that drives the bindings from script text. A test calls Load, which parses the HTML into
// a new document and then binds a world 0 context to it, and passes script to Eval, whose string
// result it compares. State made by one Eval stays in that context for the next, until Load
// replaces both. Tests that need a second world or a parse in progress build isolated_ or the
// document themselves.
class DomScriptContextTest : public test::BindingTest {
 protected:
  // Starts from nothing: a new document and a new context, so `var` globals, listeners and
  // reported errors of an earlier Load are gone. The HTML is parsed before the context exists. The
  // previous context holds a reference to its own document, so reassigning document_ first leaves
  // it a valid tree until main_ is replaced. isolated_ is not touched and would stay bound to the
  // older document.
  void Load(std::string_view html) {
    document_ = DomDocument::Create("https://example.test/");
    ParseHtmlDocument(document_.get(), html);
    main_ = std::make_unique<DomScriptContext>(isolate(), document_, 0);
  }
  // A context must go before its isolate. This body runs ahead of the base class destructor, so
  // both contexts are gone while the base part of the fixture, which supplies the isolate, still
  // stands.
  ~DomScriptContextTest() override {
    isolated_.reset();
    main_.reset();
  }

  // The script's result as a string; a throw gives "threw Name: message".
  std::string Eval(std::string_view source,
                   DomScriptContext* context = nullptr) {
    // RunScript fills `output` in both outcomes, with the result or with "Name: message". The
    // "threw " prefix tells them apart, so a script returning the text of an error cannot pass for
    // one that threw. Exceptions inside listeners do not end up here; they go to
    // reported_errors(). With no `context` argument main_ is used, so it must have been made
    // first.
    std::string output;
    if (!(context ? context : main_.get())->RunScript(source, &output))
      return "threw " + output;
    return output;
  }

  // Reference counted and shared with the contexts, so tests can look at the native tree after
  // script has changed it.
  scoped_refptr<DomDocument> document_;
  // The page's own world, id 0, the one in which on... attributes run.
  std::unique_ptr<DomScriptContext> main_;
  // A second world over the same document; null except in the tests that make one.
  std::unique_ptr<DomScriptContext> isolated_;
};

struct ScriptCase {
  // The value of the last expression is the result, so a case sets up with statements and ends in
  // what it wants compared.
  const char* script;
  // Compared as Eval returns it: a thrown error is written "threw Name: message", and a null
  // result reads "null".
  const char* expected;
};

// Each case pairs a call with its string result or exact error text. Arrays are joined because
// join() writes null and undefined as nothing: after a.remove(), [false, null, null] gives
// "false,,". Array elements are evaluated left to right, which the toggleAttribute case relies on:
// `hidden` was added before, so it reads true, the second toggle removes it and returns false, and
// the last read gives false.
TEST_F(DomScriptContextTest, TreeCallsAndTheirErrors) {
  // There is no whitespace between the tags, as a text node there would change firstChild,
  // lastChild and the childNodes count of 2 (the p and the comment). The attributes are unquoted
  // or single-quoted here, while the expected innerHTML has double quotes, since the serializer
  // writes them anew. The html, head and body elements come from the parser.
  constexpr char kPage[] =
      "<div id=a class='x y'><p id=b>one</p><!--c--></div><span id=s></span>";
  // clang-format off
  const ScriptCase kCases[] = {
      {"document.body.firstChild.id", "a"},
      {"document.getElementById('b').textContent", "one"},
      {"document.getElementById('a').childNodes.length", "2"},
      {"document.getElementById('a').lastChild.nodeType", "8"},
      {"document.getElementById('a').lastChild.data", "c"},
      {"document.documentElement.tagName + document.head.nodeName", "HTMLHEAD"},
      {"document.nodeName + ' ' + document.nodeType", "#document 9"},
      {"document.URL + ' ' + document.readyState", "https://example.test/ loading"},
      {"var p = document.createElement('P'); p.tagName + p.localName", "Pp"},
      {"var s = document.getElementById('s'); document.getElementById('a').appendChild(s) === s && "
       "s.parentNode.id", "a"},
      {"var t = document.createTextNode('<&>'); document.getElementById('b').append(t, '!', "
       "document.createElement('i')); document.getElementById('b').innerHTML",
       "one&lt;&amp;&gt;!<i></i>"},
      {"var b = document.getElementById('b'); b.before('x'); b.after(document.createElement('hr'));"
       "document.getElementById('a').innerHTML", "x<p id=\"b\">one</p><hr><!--c-->"},
      {"document.getElementById('b').replaceWith('gone'); document.getElementById('a').innerHTML",
       "gone<!--c-->"},
      {"var a = document.getElementById('a'); a.remove(); [a.isConnected, a.parentNode, "
       "document.getElementById('a')].join()", "false,,"},
      {"var c = document.getElementById('a').cloneNode(true); c.id = 'copy'; "
       "[c.outerHTML, c.isConnected, c.ownerDocument === document].join(' ')",
       "<div id=\"copy\" class=\"x y\"><p id=\"b\">one</p><!--c--></div> false true"},
      {"document.getElementById('a').contains(document.getElementById('b'))", "true"},
      {"document.getElementById('b').appendChild(document.getElementById('a'))",
       "threw HierarchyRequestError: The new child element contains the parent."},
      {"document.body.removeChild(document.getElementById('b'))",
       "threw NotFoundError: The node to be removed is not a child of this node."},
      {"document.body.insertBefore(document.createElement('i'), document.getElementById('b'))",
       "threw NotFoundError: The node before which the new node is to be inserted is not a child "
       "of this node."},
      {"document.appendChild(document.createElement('html'))",
       "threw HierarchyRequestError: Only one element on document allowed."},
      {"document.createElement('1a')",
       "threw InvalidCharacterError: The tag name provided ('1a') is not a valid name."},
      {"document.body.setAttribute('a b', 1)",
       "threw InvalidCharacterError: 'a b' is not a valid attribute name."},
      {"document.body.appendChild('text')", "threw TypeError: parameter 1 is not of type 'Node'."},
      {"document.body.appendChild()", "threw TypeError: Not enough arguments."},
      {"Node.prototype.appendChild.call({}, document.body)",
       "threw TypeError: Illegal invocation: the receiver is not a Node."},
      {"Object.getOwnPropertyDescriptor(Element.prototype, 'id').get.call(document)",
       "threw TypeError: Illegal invocation: the receiver is not an Element."},
      {"new Node()", "threw TypeError: Illegal constructor"},
      {"document.body instanceof HTMLElement && document.body instanceof Node && "
       "document instanceof Document && !(document instanceof Element)", "true"},
      {"var e = document.getElementById('a'); e.setAttribute('data-k', 5); "
       "[e.getAttribute('data-k'), e.hasAttribute('DATA-K'), e.getAttributeNames().join('|'), "
       "e.attributes[1].name].join()", "5,true,id|class|data-k,class"},
      {"var e = document.getElementById('a'); e.toggleAttribute('hidden'); "
       "[e.hidden, e.toggleAttribute('hidden'), e.hidden].join()", "true,false,false"},
      {"var e = document.getElementById('a'); e.innerHTML = '<td>cell</td><b>x'; e.innerHTML",
       "cell<b>x</b>"},
      {"var e = document.getElementById('b'); e.outerHTML = '<i>1</i><i>2</i>'; "
       "[e.parentNode, document.getElementById('a').innerHTML].join()", ",<i>1</i><i>2</i><!--c-->"},
      {"var e = document.getElementById('b'); ['beforeBegin', 'afterbegin', 'beforeend', "
       "'afterend'].forEach((p, i) => e.insertAdjacentHTML(p, '<u>' + i + '</u>'));"
       "document.getElementById('a').innerHTML",
       "<u>0</u><p id=\"b\"><u>1</u>one<u>2</u></p><u>3</u><!--c-->"},
      {"document.body.insertAdjacentHTML('middle', 'x')",
       "threw SyntaxError: The value provided ('middle') is not one of 'beforeBegin', "
       "'afterBegin', 'beforeEnd', or 'afterEnd'."},
      {"document.documentElement.insertAdjacentHTML('afterend', 'x')",
       "threw NoModificationAllowedError: The element has no parent."},
      {"document.title = 'T'; document.title + document.head.innerHTML", "T<title>T</title>"},
      {"document.body.textContent = 'plain'; document.body.innerHTML", "plain"},
      {"document.body.children.length + ' ' + document.body.firstElementChild.id + ' ' + "
       "document.body.childElementCount", "2 a 2"},
  };
  // clang-format on
  for (const ScriptCase& test : kCases) {
    // Reloaded for each case because cases move, replace and remove nodes of the page and reuse
    // global names such as `e`, `a` and `b`.
    Load(kPage);
    EXPECT_EQ(Eval(test.script), test.expected) << test.script;
  }
}

// Script text reaches the tree as UTF-8 and comes back unchanged, whether
// the engine keeps it in one byte per character or two, flat or joined.
TEST_F(DomScriptContextTest, TextCrossesIntoTheTreeAsUtf8) {
  struct TextCase {
    const char* value;  // A script expression.
    const char* utf8;   // What the element keeps.
  };
  // clang-format off
  const TextCase kCases[] = {
      {"'plain words'", "plain words"},
      {"''", ""},
      {"'caf\\u00e9 \\u00ff'", "caf\xC3\xA9 \xC3\xBF"},
      {"'\\u4e2d\\u6587 and \\u{1F600}'", "\xE4\xB8\xAD\xE6\x96\x87 and \xF0\x9F\x98\x80"},
      {"'a'.repeat(40) + String(7) + 'b'.repeat(40)",
       "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa7bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb"},
      {"12.5", "12.5"},
      {"({toString() { return 'x\\u00e9'; }})", "x\xC3\xA9"},
  };
  // clang-format on
  for (const TextCase& test : kCases) {
    Load("<p id=p></p>");
    // The script compares what comes back with String(v), since setAttribute converts the number
    // and the object to strings as well. This alone would miss two conversion mistakes that cancel
    // each other out, one on the way in and one on the way out, hence the look at the stored bytes
    // below.
    std::string script = std::string("var p = document.getElementById('p'); var v = ") +
                         test.value + "; p.setAttribute('t', v); p.getAttribute('t') === String(v)";
    EXPECT_EQ(Eval(script), "true") << test.value;
    // Reads the attribute on the native element, past the bindings, to see the bytes that were
    // really stored.
    const std::string* kept = document_->GetElementById("p")->GetAttribute("t");
    // Stops the test here because the pointer is dereferenced next. For the empty string case it
    // also demands that the attribute is present with an empty value, which is not the same as a
    // missing attribute.
    ASSERT_TRUE(kept) << test.value;
    EXPECT_EQ(*kept, test.utf8) << test.value;
  }
}

// The selector cases also pin which selectors are refused: :not(), `+` and :last-child are
// expected to throw a SyntaxError rather than match nothing, while `>` and classes work. The
// counts follow from the page: '*' finds html, head, body, ul, three li and p, which makes 8.
// getElementsByClassName('b a') wants both classes in either order, so it finds only the first li,
// and 'a' alone finds two.
TEST_F(DomScriptContextTest, LookupsFromScript) {
  constexpr char kPage[] =
      "<ul id=l><li class='a b'>1</li><li "
      "class=a>2</li><li>3</li></ul><p>x</p>";
  // clang-format off
  const ScriptCase kCases[] = {
      {"document.querySelectorAll('li.a').length", "2"},
      {"document.querySelector('ul > li:not(.a)')",
       "threw SyntaxError: 'ul > li:not(.a)' is not a valid selector."},
      {"document.querySelector('#l li + li')",
       "threw SyntaxError: '#l li + li' is not a valid selector."},
      {"document.querySelector('p').textContent", "x"},
      {"document.querySelector('ol')", "null"},
      {"document.getElementById('l').querySelector('li:last-child')",
       "threw SyntaxError: 'li:last-child' is not a valid selector."},
      {"document.getElementsByTagName('LI').length + ' ' + document.getElementsByTagName('*').length",
       "3 8"},
      {"document.getElementsByClassName('b a').length + ' ' + "
       "document.getElementById('l').getElementsByClassName('a').length", "1 2"},
      {"document.querySelector('li').matches('ul > .b') + ' ' + "
       "document.querySelector('li').matches('p')", "true false"},
      {"document.querySelector('li').closest('ul').id", "l"},
      {"document.querySelector('li').closest('[')",
       "threw SyntaxError: '[' is not a valid selector."},
  };
  // clang-format on
  for (const ScriptCase& test : kCases) {
    Load(kPage);
    EXPECT_EQ(Eval(test.script), test.expected) << test.script;
  }
}

// Style and class changes are checked through the attribute text they leave behind. In the
// classList case the list goes from "a" to "a b c", then "b c"; toggle('d') adds and gives true,
// toggle('b') removes and gives false, leaving "c d" with length 2. A declaration without a colon
// is dropped from cssText, and a color value holding a semicolon is refused, so it cannot smuggle
// in a second property. Sizes and positions read 0 and offsetParent null.
TEST_F(DomScriptContextTest, StylesClassesAndNoLayoutAnswers) {
  constexpr char kPage[] = "<div id=d style='color: red' class='a'></div>";
  // clang-format off
  const ScriptCase kCases[] = {
      {"var s = document.getElementById('d').style; s.color + ' ' + s.backgroundColor + '|'",
       "red |"},
      {"var d = document.getElementById('d'); d.style.backgroundColor = 'blue'; "
       "d.style.setProperty('margin-top', '1px', 'important'); d.getAttribute('style')",
       "color: red; background-color: blue; margin-top: 1px !important;"},
      {"var d = document.getElementById('d'); d.style.removeProperty('color'); "
       "d.style.cssText + '|' + d.style.length", "|0"},
      {"var d = document.getElementById('d'); d.style.cssText = 'width: 2px; bad; height:3px';"
       "[d.style.width, d.style.item(1), d.style.getPropertyValue('HEIGHT')].join()",
       "2px,height,3px"},
      {"var d = document.getElementById('d'); d.style.color = 'x; width: 1px'; d.style.cssText",
       "color: red;"},
      {"var d = document.getElementById('d'); d.style === d.style", "true"},
      {"getComputedStyle(document.getElementById('d')).color", "red"},
      {"var d = document.getElementById('d'); var r = d.getBoundingClientRect(); "
       "[r.width, r.top, d.offsetWidth, d.clientHeight, d.offsetParent, scrollY].join()",
       "0,0,0,0,,0"},
      {"var c = document.getElementById('d').classList; c.add('b', 'c'); c.remove('a'); "
       "[c.toggle('d'), c.toggle('b'), c.contains('c'), c.length, c.value].join()",
       "true,false,true,2,c d"},
      {"var d = document.getElementById('d'); d.dataset.fooBar = 1; d.setAttribute('data-x', 'y');"
       "[d.getAttribute('data-foo-bar'), d.dataset.x, Object.keys(d.dataset).join('+'), "
       "'x' in d.dataset, delete d.dataset.x, d.hasAttribute('data-x'), d.dataset.none].join()",
       "1,y,fooBar+x,true,true,false,"},
      {"document.getElementById('d').dataset['a-b'] = 1",
       "threw SyntaxError: 'a-b' is not a valid data name."},
      {"document.getElementById('d').classList.add('')",
       "threw SyntaxError: The token provided must not be empty."},
      {"document.getElementById('d').classList.add('a b')",
       "threw InvalidCharacterError: The token provided ('a b') contains HTML space characters."},
  };
  // clang-format on
  for (const ScriptCase& test : kCases) {
    Load(kPage);
    EXPECT_EQ(Eval(test.script), test.expected) << test.script;
  }
}

// Listeners on window, document, #outer and #inner log "where:phase"; each
// case adds a twist and dispatches at #inner.
TEST_F(DomScriptContextTest, DispatchOrder) {
  constexpr char kPage[] = "<div id=outer><p id=inner></p></div>";
  // The log entry is where:phase, with 1 for capturing, 2 for at the target and 3 for bubbling,
  // and a "!" is added when `this` is not the node the listener was put on. It is pushed before
  // `extra` runs, so a listener that then throws or stops the event is still in the log. fire()
  // makes a bubbling, cancelable event unless told otherwise and appends dispatchEvent's result,
  // which is false only for a prevented event.
  constexpr char kSetUp[] = R"(
    var log = [];
    var targets = {window: window, document: document,
                   outer: document.getElementById('outer'),
                   inner: document.getElementById('inner')};
    function listen(name, capture, extra) {
      targets[name].addEventListener('go', function(e) {
        log.push(name + ':' + e.eventPhase + (this === targets[name] ? '' : '!'));
        if (extra) extra(e);
      }, capture);
    }
    function fire(init) {
      var e = new Event('go', init || {bubbles: true, cancelable: true});
      var result = targets.inner.dispatchEvent(e);
      return log.join(' ') + ' -> ' + result;
    }
  )";
  // clang-format off
  const ScriptCase kCases[] = {
      {"for (var n in targets) { listen(n, true); listen(n, false); } fire()",
       "window:1 document:1 outer:1 inner:2 inner:2 outer:3 document:3 window:3 -> true"},
      {"for (var n in targets) listen(n, false); fire({bubbles: false})", "inner:2 -> true"},
      {"listen('inner', false); listen('inner', true); fire()", "inner:2 inner:2 -> true"},
      {"listen('outer', true, e => e.stopPropagation()); listen('outer', true); "
       "listen('inner', false); fire()", "outer:1 outer:1 -> true"},
      {"listen('inner', false, e => e.stopImmediatePropagation()); listen('inner', false); "
       "listen('outer', false); fire()", "inner:2 -> true"},
      {"listen('inner', false, e => e.preventDefault()); fire()", "inner:2 -> false"},
      {"listen('inner', false, e => e.preventDefault()); fire({bubbles: true})",
       "inner:2 -> true"},
      {"targets.inner.addEventListener('go', () => log.push('once'), {once: true}); "
       "fire(); fire()", "once -> true"},
      {"var f = () => log.push('f'); targets.inner.addEventListener('go', f); "
       "targets.inner.addEventListener('go', f); fire()", "f -> true"},
      {"var f = () => log.push('f'); targets.inner.addEventListener('go', f); "
       "targets.inner.removeEventListener('go', f); fire()", " -> true"},
      {"var g = () => log.push('g'); targets.inner.addEventListener('go', () => { "
       "log.push('f'); targets.inner.removeEventListener('go', g); "
       "targets.inner.addEventListener('go', () => log.push('late')); }); "
       "targets.inner.addEventListener('go', g); fire()", "f -> true"},
      {"targets.inner.addEventListener('go', {handleEvent(e) { log.push('object ' + e.type); }});"
       " fire()", "object go -> true"},
      {"listen('inner', false, () => { throw new Error('boom'); }); listen('outer', false); fire()",
       "inner:2 outer:3 -> true"},
      {"listen('outer', false, e => targets.inner.remove()); listen('document', false); fire()",
       "outer:3 document:3 -> true"},
      {"listen('inner', false, e => log.push(e.target.id, e.currentTarget.id, e.isTrusted)); "
       "fire()", "inner:2 inner inner false -> true"},
      {"listen('inner', false, e => targets.inner.dispatchEvent(e)); "
       "try { fire() } catch (x) { x.name }", "inner:2 -> true"},
  };
  // clang-format on
  for (const ScriptCase& test : kCases) {
    // The page and the helpers are made anew for each case, since `log` and the listeners would
    // otherwise carry over.
    Load(kPage);
    // The setup is only declarations, so its value is "undefined"; anything else means the helpers
    // are not there and the case would fail for the wrong reason.
    ASSERT_EQ(Eval(kSetUp), "undefined");
    // Several cases change things during the dispatch. The path is fixed at the start, so removing
    // #inner in the #outer listener still lets document hear the event. Among one node's
    // listeners, one removed before its turn does not run, and one added meanwhile waits for the
    // next dispatch, so only "f" is logged. In the last case the nested dispatch of an event
    // already in flight throws inside the listener; that error is reported there and does not
    // reach the try around fire().
    EXPECT_EQ(Eval(test.script), test.expected) << test.script;
  }
  // The listener that threw was reported, not thrown at the dispatcher.
  Load(kPage);
  // A fresh context starts with an empty error list, so the comparison below covers this one
  // dispatch and not the throwing cases of the loop.
  Eval(kSetUp);
  EXPECT_EQ(Eval("listen('inner', false, () => { throw new TypeError('boom'); "
                 "}); fire()"),
            "inner:2 -> true");
  // Comparing the whole vector shows that the error was reported once, with the name of its type
  // in front of the message.
  EXPECT_EQ(main_->reported_errors(),
            std::vector<std::string>{"TypeError: boom"});
}

// Script that poisons prototypes or passes odd values gets errors, and the
// engine's bookkeeping goes on unharmed.
TEST_F(DomScriptContextTest, HostileScriptsGetErrorsNotCrashes) {
  // The attribute handler adds to the same `n` as the listener in the first case. Two dispatches
  // with two handlers each give 4, and the removeEventListener between them removes nothing,
  // because it passes a different function. An ordinary get or set of one of the listed names that
  // falls through to Object.prototype or Array.prototype would run a throwing accessor and spoil
  // the count.
  constexpr char kPage[] = "<p id=p onclick='n += 1'></p>";
  // clang-format off
  const ScriptCase kCases[] = {
      {"var n = 0; ['type', 'callback', 'capture', 'once', 'removed', 'click', '0', '1']"
       ".forEach(k => { Object.defineProperty(Object.prototype, k, {get() { throw 1; }, "
       "set() { throw 2; }, configurable: true}); Object.defineProperty(Array.prototype, k, "
       "{get() { throw 3; }, set() { throw 4; }, configurable: true}); });"
       "var p = document.getElementById('p'); p.addEventListener('click', () => n += 1);"
       "p.dispatchEvent(new Event('click')); p.removeEventListener('click', () => {});"
       "p.dispatchEvent(new Event('click')); n", "4"},
      {"Object.defineProperty(Error.prototype, 'name', {get() { return 'Odd'; }, "
       "set() { throw 1; }}); try { document.body.appendChild(document.body.parentNode) } "
       "catch (e) { e.name }", "HierarchyRequestError"},
      {"document.body.setAttribute(Symbol('x'), 1)",
       "threw TypeError: Cannot convert a Symbol value to a string"},
      {"document.createElement({toString() { throw new RangeError('mine'); }})",
       "threw RangeError: mine"},
      {"new Event('x', {get bubbles() { throw new Error('init'); }})", "threw Error: init"},
      {"var p = document.getElementById('p'); p.addEventListener('r', function f(e) { "
       "p.dispatchEvent(new Event('r')); }); p.dispatchEvent(new Event('r')); 'survived'",
       "survived"},
      {"var s = document.getElementById('p').style; document.body.appendChild(s)",
       "threw TypeError: parameter 1 is not of type 'Node'."},
      {"document.body.appendChild(Node.prototype)",
       "threw TypeError: parameter 1 is not of type 'Node'."},
      {"window.dispatchEvent(window)", "threw TypeError: parameter 1 is not of type 'Event'."},
      {"Object.getOwnPropertyDescriptor(CSSStyleDeclaration.prototype, 'cssText').get.call({})",
       "threw TypeError: Illegal invocation."},
      {"document.querySelector('a|b')", "threw SyntaxError: 'a|b' is not a valid selector."},
      {"document.body.innerHTML = '<table><svg><foreignObject><p>' + "
       "'<div>'.repeat(3000); document.body.getElementsByTagName('div').length", "3000"},
  };
  // clang-format on
  for (const ScriptCase& test : kCases) {
    // The remaining cases rest on a few rules. An exception thrown by script's own toString or
    // getter reaches the caller unchanged. The error's name is its own property, so a replaced
    // Error.prototype.name does not show. Node.prototype has a wrapper's fields but no node behind
    // them, so it is refused as an argument. The listener that keeps dispatching to itself has no
    // end of its own, yet the outer script must still reach 'survived'.
    Load(kPage);
    EXPECT_EQ(Eval(test.script), test.expected) << test.script;
  }
}

TEST_F(DomScriptContextTest, EventInterfaces) {
  // One page serves all the cases, because none of them changes the tree or adds a listener; they
  // just redeclare `e`.
  Load("<p id=p></p>");
  // clang-format off
  const ScriptCase kCases[] = {
      {"var e = new CustomEvent('c', {detail: {n: 1}}); e.detail.n + ' ' + (e instanceof Event)",
       "1 true"},
      {"var e = new MouseEvent('click', {clientX: 3, button: 2, ctrlKey: true, bubbles: true});"
       "[e.clientX, e.button, e.ctrlKey, e.bubbles, e.cancelable, e instanceof UIEvent].join()",
       "3,2,true,true,false,true"},
      {"var e = new KeyboardEvent('keydown', {key: 'a', code: 'KeyA', keyCode: 65});"
       "[e.key, e.code, e.keyCode, e.shiftKey].join()", "a,KeyA,65,false"},
      {"var e = new FocusEvent('focus', {relatedTarget: document.body}); "
       "e.relatedTarget === document.body", "true"},
      {"var e = new InputEvent('input', {data: 'x', inputType: 'insertText'}); "
       "e.data + e.inputType", "xinsertText"},
      {"Event('x')", "threw TypeError: Failed to construct 'Event': Please use the 'new' operator."},
      {"new Event()", "threw TypeError: Failed to construct 'Event': 1 argument required, but "
       "only 0 present."},
      {"new Event('x', 5)", "threw TypeError: Failed to construct 'Event': parameter 2 is not of "
       "type 'EventInit'."},
      {"document.body.dispatchEvent({type: 'x'})",
       "threw TypeError: parameter 1 is not of type 'Event'."},
      {"Object.getOwnPropertyDescriptor(Event.prototype, 'type').get.call({})",
       "threw TypeError: Illegal invocation: the receiver is not an Event."},
      {"var e = new Event('x', {cancelable: true}); e.returnValue = false; e.defaultPrevented",
       "true"},
  };
  // clang-format on
  for (const ScriptCase& test : kCases)
    EXPECT_EQ(Eval(test.script), test.expected) << test.script;
}

// Events made by the engine carry isTrusted true, and script can only read that. The listener is a
// bubbling one on document while the click goes to the button, so this also covers a native event
// getting its script wrapper on the way up.
TEST_F(DomScriptContextTest, EngineEventsAreTrusted) {
  Load("<button id=b>go</button>");
  ASSERT_EQ(Eval("var seen = []; document.addEventListener('click', e => "
                 "seen.push(e.isTrusted, e.clientX, e instanceof MouseEvent, "
                 "e.target.id)); 'ok'"),
            "ok");
  scoped_refptr<DomEvent> click = DomEvent::Create(
      "click", DomEventInterface::kMouseEvent, true, true, /*trusted=*/true);
  // Set on the native event before any wrapper exists, so the 7 that script reads as clientX must
  // come from the native object.
  click->mouse().client_x = 7;
  // Starts as false so that the true expected below can only have been written by the dispatch.
  bool not_prevented = false;
  ASSERT_TRUE(DispatchDomEvent(document_.get(), document_->GetElementById("b"),
                               click.get(), &not_prevented)
                  .ok());
  EXPECT_TRUE(not_prevented);
  // In the order the listener pushed them: isTrusted, clientX, the MouseEvent check and the
  // target's id. The defineProperty below throws before its script gets to dispatchEvent, so
  // `seen` gains nothing from it.
  EXPECT_EQ(Eval("seen.join()"), "true,7,true,b");
  // Script cannot forge the flag.
  EXPECT_EQ(Eval("var e = new MouseEvent('click'); "
                 "Object.defineProperty(e, 'isTrusted', {value: true}); "
                 "document.body.dispatchEvent(e); seen.slice(4).join()"),
            "threw TypeError: Cannot redefine property: isTrusted");
}

TEST_F(DomScriptContextTest, InlineHandlers) {
  // The first handler needs `this` to be the element and `event` to be in scope, and finds `log`
  // as a global at the time it runs, not when the page is parsed. The second one does not parse as
  // script. Handlers are compiled on first use, so its error appears when #b gets its click and
  // not at load.
  Load(
      "<a id=a onclick=\"log.push(this.id + ':' + event.type); return "
      "false\">x</a>"
      "<b id=b onclick='syntax error here'>y</b>");
  // Returning false from the handler cancels the event, which shows in two places: dispatchEvent
  // returns false and defaultPrevented is true. The event has to be cancelable for this.
  EXPECT_EQ(
      Eval("var log = []; var e = new MouseEvent('click', {bubbles: true, "
           "cancelable: true}); var r = document.getElementById('a')."
           "dispatchEvent(e); log.join() + ' ' + r + ' ' + e.defaultPrevented"),
      "a:click false true");
  // A changed attribute compiles again.
  EXPECT_EQ(
      Eval("var a = document.getElementById('a'); a.setAttribute('onclick', "
           "\"log.push('new')\"); a.dispatchEvent(new Event('click')); "
           "log.join()"),
      "a:click,new");
  // A broken handler is reported and the dispatch goes on.
  EXPECT_EQ(
      Eval("var b = document.getElementById('b'); b.addEventListener('click', "
           "() => log.push('after')); b.dispatchEvent(new Event('click')); "
           "log.slice(2).join()"),
      "after");
  // The handlers on #a must have added nothing, so the one entry belongs to #b. The assertion also
  // guards the index below. By then `log` holds "a:click" and "new", which is why the script above
  // looks at slice(2).
  ASSERT_EQ(main_->reported_errors().size(), 1u);
  // rfind with position 0 is a starts-with test. Only the error's name is fixed here, because the
  // message after it is the script engine's wording.
  EXPECT_EQ(main_->reported_errors()[0].rfind("SyntaxError: ", 0), 0u);
}

// A function assigned to onclick takes the place of the attribute's handler, so just "click" is
// logged and "attribute" is not. Setting the attribute afterwards takes the place of the function
// in turn, which gives "again". Returning false from the property cancels a cancelable event, just
// as it does for an attribute.
TEST_F(DomScriptContextTest, HandlerProperties) {
  Load("<a id=a onclick=\"log.push('attribute')\">x</a>");
  // clang-format off
  const ScriptCase kCases[] = {
      {"var log = []; var a = document.getElementById('a'); a.onclick = e => log.push(e.type);"
       "a.dispatchEvent(new Event('click')); log.join()", "click"},
      {"var log = []; var a = document.getElementById('a'); a.onclick = () => false;"
       "var e = new Event('click', {cancelable: true}); a.dispatchEvent(e); e.defaultPrevented",
       "true"},
      {"var log = []; var a = document.getElementById('a'); a.onclick = () => log.push('p');"
       "a.setAttribute('onclick', \"log.push('again')\"); a.dispatchEvent(new Event('click'));"
       "log.join()", "again"},
      {"var log = []; var a = document.getElementById('a'); a.onclick = null; "
       "[a.onclick, a.dispatchEvent(new Event('click')), log.join()].join()", ",true,attribute"},
      {"var log = []; window.onload = e => log.push('window ' + e.type); "
       "document.onclick = () => log.push('document'); "
       "window.dispatchEvent(new Event('load')); "
       "document.getElementById('a').onclick = 5; "
       "document.getElementById('a').dispatchEvent(new Event('click', {bubbles: true}));"
       "log.join()", "window load,attribute,document"},
  };
  // clang-format on
  for (const ScriptCase& test : kCases) {
    // Each case needs the attribute in its first state, as one of them rewrites it and others set
    // onclick.
    Load("<a id=a onclick=\"log.push('attribute')\">x</a>");
    EXPECT_EQ(Eval(test.script), test.expected) << test.script;
  }
}

// Runs each <script> when the replay reaches its end, as the frame will.
class ScriptRunningClient : public HtmlReplayClient {
 public:
  // The context is borrowed and must outlive the client.
  explicit ScriptRunningClient(DomScriptContext* context) : context_(context) {}
  // Called when an element is complete, so TextContent() has the whole script while nothing after
  // the element is in the tree yet. Running it right here, inside the replay, is what gives a
  // script its view of the half-built page.
  void DidFinishElement(HtmlReplay* replay, DomElement* element) override {
    if (!element->HasTagName("script"))
      return;
    // Must come before RunScript, since the script reads document.currentScript while it runs.
    replay->document()->set_current_script(element);
    std::string output;
    // A failing script is noted and the replay goes on; the test looks at `errors` afterwards.
    // Execution falls through to the reset below either way, so a throw does not leave
    // currentScript set.
    if (!context_->RunScript(element->TextContent(), &output))
      errors.push_back(output);
    replay->document()->set_current_script(nullptr);
  }
  // "Name: message" of each script that threw, in document order.
  std::vector<std::string> errors;

 private:
  DomScriptContext* context_;
};

TEST_F(DomScriptContextTest, ReplayedScriptsSeeOnlyWhatPrecedesThem) {
  // Load does not fit here, because it makes the context only after parsing. The document starts
  // empty, the context is bound to it, and the replay then fills it while the client runs scripts
  // in that context.
  document_ = DomDocument::Create();
  main_ = std::make_unique<DomScriptContext>(isolate(), document_, 0);
  ScriptRunningClient client(main_.get());
  HtmlReplay replay(
      document_,
      "<p id=one></p>"
      "<script id=s1>var seen = [!!document.getElementById('one'), "
      "!!document.getElementById('two'), document.currentScript.id];"
      "</script><p id=two></p>"
      "<script id=s2>seen.push(!!document.getElementById('two'), "
      "document.currentScript.id, document.body.lastChild.id);"
      "document.body.appendChild(document.createElement('hr'));</script>"
      "<p id=three></p>",
      &client);
  // Parsing and both scripts happen inside this call.
  ASSERT_TRUE(replay.Run());
  // The streamed errors[0] is evaluated only when the expectation fails, that is when there is at
  // least one error, so it does not index an empty vector.
  EXPECT_TRUE(client.errors.empty()) << client.errors[0];
  // The first script finds #one, misses #two and sees itself as s1. The second finds #two, sees
  // itself as s2, and finds body.lastChild to be s2 as well, since its own element is the last
  // thing parsed so far.
  EXPECT_EQ(Eval("seen.join()"), "true,false,s1,true,s2,s2");
  EXPECT_EQ(Eval("document.currentScript"), "null");
  // The hr was appended by the second script in the middle of the parse. The parser must add
  // #three after it, not at the place where it had left off before the script ran.
  EXPECT_EQ(
      SerializeHtmlChildren(document_->body()).find("<hr><p id=\"three\">") !=
          std::string::npos,
      true);
}

TEST_F(DomScriptContextTest, OneWrapperPerNodeAndWorld) {
  Load("<div id=d></div>");
  // World 7 shares the document with world 0 but has its own globals, so each world declares its
  // own `d`.
  isolated_ = std::make_unique<DomScriptContext>(isolate(), document_, 7);
  EXPECT_EQ(
      Eval("var d = document.getElementById('d'); d.expando = 'main'; "
           "d === document.body.firstChild && document.body === document.body"),
      "true");
  // The other world sees the same node through its own wrapper.
  EXPECT_EQ(
      Eval("var d = document.getElementById('d'); [d.expando, d.id].join()",
           isolated_.get()),
      ",d");
  // The id belongs to the node and so changes for both worlds, unlike the expando, which lives on
  // one wrapper. The listener leaves its mark as an attribute because the tree is the only thing
  // both worlds can see.
  EXPECT_EQ(Eval("d.id = 'renamed'; d.addEventListener('ping', () => "
                 "document.body.setAttribute('data-heard', 'isolated')); 'ok'",
                 isolated_.get()),
            "ok");
  EXPECT_EQ(
      Eval(
          "[d.id, d.expando, document.getElementById('renamed') === d].join()"),
      "renamed,main,true");
  // Listeners of both worlds hear an event dispatched in one of them; the
  // other world never sees this world's detail object.
  EXPECT_EQ(
      Eval("var heard = []; d.addEventListener('ping', e => "
           "heard.push(e.detail.n));"
           "d.dispatchEvent(new CustomEvent('ping', {detail: {n: 1}})); "
           "heard.join() + ' ' + document.body.getAttribute('data-heard')"),
      "1 isolated");
  // Adds a second listener in the isolated world that keeps the detail it is given. If it did not
  // run, `got` would read "undefined", so the "null" expected below shows both that it ran and
  // that the detail was withheld.
  EXPECT_EQ(
      Eval("var got; d.addEventListener('ping', e => got = e.detail); 'ok'",
           isolated_.get()),
      "ok");
  Eval("d.dispatchEvent(new CustomEvent('ping', {detail: {n: 2}}))");
  EXPECT_EQ(Eval("String(got)", isolated_.get()), "null");
  // Native identity across worlds.
  v8::HandleScope scope(isolate());
  // Wrap makes local handles, which need the scope opened above. The two wrappers must differ as
  // script objects yet unwrap to the same native node, and wrapping again in one world must give
  // back the same object.
  v8::Local<v8::Value> in_main = main_->Wrap(document_->body());
  v8::Local<v8::Value> in_isolated = isolated_->Wrap(document_->body());
  EXPECT_FALSE(in_main->StrictEquals(in_isolated));
  EXPECT_EQ(DomScriptContext::Unwrap(in_main),
            DomScriptContext::Unwrap(in_isolated));
  EXPECT_TRUE(in_main->StrictEquals(main_->Wrap(document_->body())));
}

TEST_F(DomScriptContextTest, WrappersOutlivingTheirWorldLeadNowhere) {
  Load("<p id=p></p>");
  isolated_ = std::make_unique<DomScriptContext>(isolate(), document_, 3);
  {
    // This scope closes before the collection further down. After that the two wrappers are held
    // only by the main world's globals `foreign` and `foreignP`, and not by local handles of the
    // test.
    v8::HandleScope scope(isolate());
    v8::Local<v8::Value> detached;
    v8::Local<v8::Value> connected;
    // Fetch the wrappers from the isolated world and hand them to the main
    // world, as a leaky bridge would.
    {
      v8::Context::Scope in_isolated(isolated_->context());
      v8::Local<v8::Value> result;
      // Run through V8 directly because RunScript hands back a string, and the wrapper object
      // itself is needed. The element is never inserted, so this covers a node outside the tree,
      // while #p covers a connected one.
      ASSERT_TRUE(
          v8::Script::Compile(isolated_->context(),
                              v8::String::NewFromUtf8Literal(
                                  isolate(), "document.createElement('i')"))
              .ToLocalChecked()
              ->Run(isolated_->context())
              .ToLocal(&detached));
      connected = isolated_->Wrap(document_->GetElementById("p"));
    }
    v8::Local<v8::Context> main_context = main_->context();
    ASSERT_TRUE(main_context->Global()
                    ->Set(main_context,
                          v8::String::NewFromUtf8Literal(isolate(), "foreign"),
                          detached)
                    .FromMaybe(false));
    ASSERT_TRUE(main_context->Global()
                    ->Set(main_context,
                          v8::String::NewFromUtf8Literal(isolate(), "foreignP"),
                          connected)
                    .FromMaybe(false));
  }
  // While the isolated world exists its wrappers work from the main world too: tagName "I" and id
  // "p".
  EXPECT_EQ(Eval("foreign.tagName + foreignP.id"), "Ip");
  // Destroying the context ends its world, but the wrapper objects live on through the main
  // world's globals. From here they must count as wrapping nothing, both as receiver and as
  // argument, instead of reaching through to the node. The last check shows that #p itself and the
  // main world's own wrapper are unaffected.
  isolated_.reset();
  CollectGarbage();
  EXPECT_EQ(
      Eval("foreign.tagName"),
      "threw TypeError: Illegal invocation: the receiver is not an Element.");
  EXPECT_EQ(Eval("document.body.appendChild(foreignP)"),
            "threw TypeError: parameter 1 is not of type 'Node'.");
  EXPECT_EQ(Eval("document.getElementById('p').id"), "p");
}

TEST_F(DomScriptContextTest, WrappersLiveWhileConnectedAndGoWhenDetached) {
  Load("<div id=kept></div>");
  // The work is done inside a function so that `k`, `e` and `gone` are locals; as globals they
  // would keep their wrappers alive. It leaves 20 spans that were never inserted, one b that was
  // inserted and removed, and #kept, which stays connected and has both an expando and a listener.
  EXPECT_EQ(Eval("(function() { var k = document.getElementById('kept'); "
                 "k.expando = 7; "
                 "k.addEventListener('x', () => {}); "
                 "for (var i = 0; i < 20; i++) { var e = "
                 "document.createElement('span'); "
                 "e.expando = i; } "
                 "var gone = document.createElement('b'); "
                 "document.body.appendChild(gone); "
                 "gone.remove(); return 'ok'; })()"),
            "ok");
  size_t before = main_->wrapper_count();
  CollectGarbage();
  isolate()->LowMemoryNotification();
  CollectGarbage();
  // The connected element and the document's own wrappers stay; the
  // detached ones went.
  EXPECT_LT(main_->wrapper_count(), before);
  // The three allowed are the wrappers script reached that are still connected: document, body and
  // #kept.
  EXPECT_LE(main_->wrapper_count(), 3u);
  // No script variable refers to the element any more, so the 7 is there only if its wrapper was
  // kept because the node is connected. A wrapper made anew would give "undefined".
  EXPECT_EQ(Eval("document.getElementById('kept').expando"), "7");
  // Detaching the kept element makes its wrapper collectable too, unless
  // script holds it.
  EXPECT_EQ(
      Eval("var held = document.getElementById('kept'); held.remove(); 'ok'"),
      "ok");
  CollectGarbage();
  // The element is detached now, and the global `held` alone keeps its wrapper and the expando.
  EXPECT_EQ(Eval("held.expando"), "7");
  EXPECT_EQ(Eval("held = null; 'ok'"), "ok");
  CollectGarbage();
  // One fewer than before: with `held` cleared, nothing keeps the detached element's wrapper.
  EXPECT_LE(main_->wrapper_count(), 2u);
}

TEST_F(DomScriptContextTest, ATodoPageRuns) {
  // The input has no value attribute, so the submit listener falls back to 'untitled'.
  Load(R"(<!doctype html><title>Todo</title>
    <form id=f><input id=text><button id=add>Add</button></form>
    <ul id=items></ul><p id=count>0 items</p>)");
  // Traced: forEach adds milk, bread and eggs as item-1 to item-3, and the submit event adds
  // "untitled" as item-4. The click on bread's span bubbles to the list, and closest('li') finds
  // the item to mark done. The click on item-3's button removes eggs. Three items are left with
  // one done, hence "2 items|3". The clicks must bubble because the only click listener is on the
  // ul, and the submit must be cancelable for defaultPrevented to be true.
  constexpr char kScript[] = R"(
    'use strict';
    const items = document.getElementById('items');
    const count = document.querySelector('#count');
    let next = 1;
    function update() {
      const left = items.querySelectorAll('li').length -
                   items.getElementsByClassName('done').length;
      count.textContent = left + (left === 1 ? ' item' : ' items');
    }
    function add(text) {
      const li = document.createElement('li');
      li.id = 'item-' + next++;
      const label = document.createElement('span');
      label.textContent = text;
      const remove = document.createElement('button');
      remove.className = 'remove';
      remove.textContent = '\u00d7';
      li.append(label, ' ', remove);
      items.appendChild(li);
      update();
    }
    items.addEventListener('click', (event) => {
      const li = event.target.closest('li');
      if (!li) return;
      if (event.target.matches('button.remove')) li.remove();
      else li.classList.toggle('done');
      update();
    });
    document.getElementById('f').addEventListener('submit', (event) => {
      event.preventDefault();
      add(document.getElementById('text').getAttribute('value') || 'untitled');
    });
    ['milk', 'bread', 'eggs'].forEach(add);
    const submit = new Event('submit', {cancelable: true});
    document.getElementById('f').dispatchEvent(submit);
    items.children[1].querySelector('span').dispatchEvent(
        new MouseEvent('click', {bubbles: true}));
    items.querySelector('#item-3 .remove').dispatchEvent(
        new MouseEvent('click', {bubbles: true}));
    [count.textContent, items.children.length, submit.defaultPrevented,
     document.title].join('|');
  )";
  EXPECT_EQ(Eval(kScript), "2 items|3|true|Todo");
  // An exception in one of the page's listeners would not show in Eval's result, only in this
  // list.
  EXPECT_TRUE(main_->reported_errors().empty());
  EXPECT_EQ(
      SerializeHtmlNode(document_->GetElementById("items")),
      "<ul id=\"items\"><li id=\"item-1\"><span>milk</span> <button "
      "class=\"remove\">\u00d7</button></li><li id=\"item-2\" class=\"done\">"
      "<span>bread</span> <button class=\"remove\">\u00d7</button></li>"
      "<li id=\"item-4\"><span>untitled</span> <button class=\"remove\">"
      "\u00d7</button></li></ul>");
}

}  // namespace
}  // namespace engine

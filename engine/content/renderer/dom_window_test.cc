// A window context's timers, animation frames, console, uncaught errors,
// dialogs and simple members, seen from page script with a recording frame
// and a mock clock (order and due times, never waits).
#include <memory>
#include <string>
#include <vector>

#include "engine/base/test/task_environment.h"
#include "engine/binding/test/binding_test_isolate.h"
#include "engine/content/renderer/dom_document.h"
#include "engine/content/renderer/dom_script_context.h"
#include "engine/content/renderer/dom_timers.h"
#include "engine/content/renderer/dom_uncaught_errors.h"
#include "engine/content/renderer/dom_window_client.h"
#include "engine/content/renderer/html_replay.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace engine {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Records what the window tells its frame; answers dialogs from a queue.
class RecordingWindow : public DomWindowClient {
 public:
  // Stores one string per message, "<level as a number> <text>", so the tests compare level and
  // text together; "3 Uncaught ..." is level 3. The source name is dropped.
  void AddConsoleMessage(ConsoleMessageLevel level,
                         std::string text,
                         int32_t line,
                         std::string source) override {
    messages.push_back(std::to_string(int(level)) + " " + text);
    // `lines` runs parallel to `messages`, one entry per call. A test that clears only one of them
    // loses the pairing, so clear both before comparing line numbers.
    lines.push_back(line);
  }
  // Returns at once with whatever `answer` holds, the same for each dialog until the test assigns
  // another. The record is "<kind> <message>|<default text>": prompt('name?', 'bob') becomes "2
  // name?|bob", and the bar is there even when the default text is empty.
  ScriptDialogAnswer RunScriptDialog(
      ScriptDialogKind kind,
      const std::string& message,
      const std::string& default_prompt_text) override {
    dialogs.push_back(std::to_string(int(kind)) + " " + message + "|" +
                      default_prompt_text);
    return answer;
  }
  const std::string& GetWindowName() const override { return name; }
  void SetWindowName(std::string new_name) override { name = new_name; }
  const ScreenInfoRecord& GetScreenInfo() const override { return screen; }
  // Only records the request and leaves `screen.window` as it was. Relative moves therefore start
  // from the same rectangle each time and do not add up across calls.
  void RequestMoveResize(const WindowRectRecord& bounds) override {
    moves.push_back(std::to_string(bounds.x) + "," + std::to_string(bounds.y) +
                    " " + std::to_string(bounds.width) + "x" +
                    std::to_string(bounds.height));
  }
  // Changing `throttled` notifies nobody. A test that switches it off while work is held back must
  // also call ThrottlingChanged() on the context's timers.
  bool IsHiddenAndThrottled() const override { return throttled; }

  std::vector<std::string> messages;
  std::vector<int> lines;
  std::vector<std::string> dialogs;
  std::vector<std::string> moves;
  ScriptDialogAnswer answer;
  std::string name;
  ScreenInfoRecord screen;
  bool throttled = false;
};

// Fixture that joins a small parsed document, a script context and the recording frame on a mock
// clock. Tests drive it with two calls: Eval() runs script and its microtasks, Advance() moves
// time and runs the tasks that fall due.
class DomWindowTest : public test::BindingTest {
 protected:
  DomWindowTest() {
    // With the explicit policy V8 does not drain microtasks by itself when script returns, so
    // Eval() has to perform the checkpoint and the tests can rely on when it happens.
    isolate()->SetMicrotasksPolicy(v8::MicrotasksPolicy::kExplicit);
    TrackUnhandledPromiseRejections(isolate());
    document_ = DomDocument::Create("https://example.test/page.html");
    ParseHtmlDocument(document_.get(), "<body><p id=x>text</p>");
    context_ = std::make_unique<DomScriptContext>(isolate(), document_, 0);
    // The context gets a plain pointer to `window_`, so the recorder must outlive it. A test that
    // replaces the context has to set the client again.
    context_->set_window_client(&window_);
  }
  // Ends the context first, while the recorder, the document and the task environment it works
  // with still exist.
  ~DomWindowTest() override { context_.reset(); }

  // Runs `source` as a task: its result, or "threw <what>"; then the
  // microtasks.
  std::string Eval(std::string_view source) {
    // Holds either the script's result or the error text, depending on what RunScript() returns.
    // The "threw " prefix lets one string comparison check both outcomes.
    std::string output;
    bool ok = context_->RunScript(source, &output);
    // Runs after a throw as well, so microtasks queued before the error are not left over for the
    // next Eval().
    isolate()->PerformMicrotaskCheckpoint();
    return ok ? output : "threw " + output;
  }
  // Advance(0) leaves the clock where it is but still runs tasks that are already due, which is
  // how the tests fire zero-delay timers.
  void Advance(int ms) {
    tasks_.FastForwardBy(TimeDelta::FromMilliseconds(ms));
  }

  // Members are destroyed in reverse order, so `tasks_` comes first to outlive the context and
  // document, and `context_` comes last because it uses the ones above it.
  test::TaskEnvironment tasks_{test::TaskEnvironment::TimeSource::kMockTime};
  RecordingWindow window_;
  scoped_refptr<DomDocument> document_;
  std::unique_ptr<DomScriptContext> context_;
};

TEST_F(DomWindowTest, TimersRunAfterMicrotasksInDueOrderWithTheirArguments) {
  // The final expression gives "number", the type of a timer id; its empty callback adds nothing
  // to the log. The string timer has no delay argument and runs as global code, where it can see
  // both `log` and `document`.
  ASSERT_EQ(Eval("var log = [];"
                 "setTimeout(() => log.push('late'), 10);"
                 "setTimeout((a, b) => log.push(a + b), 0, 'x', 'y');"
                 "setTimeout(\"log.push('string ' + typeof document)\");"
                 "setTimeout(() => log.push('late too'), 10);"
                 "Promise.resolve().then(() => log.push('promise'));"
                 "queueMicrotask(() => log.push('microtask'));"
                 "log.push('script'); typeof setTimeout(() => {})"),
            "number");
  // Eval() has already drained the microtasks, in the order they were queued, but no task has run
  // yet, so even the zero-delay timers are absent.
  EXPECT_EQ(Eval("log.join()"), "script,promise,microtask");
  Advance(0);
  // 'x' and 'y' are the extra setTimeout arguments, passed to the callback and joined as "xy". The
  // two timers without a wait run in the order they were made.
  EXPECT_EQ(Eval("log.join()"), "script,promise,microtask,xy,string object");
  Advance(10);
  // Both 10 ms timers are due at the same moment, and creation order decides between them although
  // others were set in between.
  EXPECT_EQ(Eval("log.join()"),
            "script,promise,microtask,xy,string object,late,late too");
  // Each timer's microtasks run before the next timer.
  Eval(
      "log = []; setTimeout(() => { Promise.resolve().then(() => "
      "log.push('a-micro')); log.push('a') }); setTimeout(() => "
      "log.push('b'))");
  // The first callback queues its microtask before it logs 'a'. Seeing "a-micro" before "b" shows
  // that a checkpoint comes between two timers due at the same time, not after the whole batch.
  Advance(0);
  EXPECT_EQ(Eval("log.join()"), "a,a-micro,b");
  EXPECT_EQ(Eval("queueMicrotask(1)"),
            "threw TypeError: Failed to execute 'queueMicrotask' on 'Window': "
            "parameter 1 is not of type 'Function'.");
}

TEST_F(DomWindowTest, NestedTimersAreClampedAfterFiveLevels) {
  // A chain of zero-delay timeouts, and a zero-delay interval: the sixth
  // level still runs at once, later ones 4 ms apart.
  for (const char* start :
       {"function step() { times.push(performance.now() - t0);"
        "  if (times.length < 9) setTimeout(step, 0) }"
        "setTimeout(step, 0)",
        "var id = setInterval(() => { times.push(performance.now() - t0);"
        "  if (times.length == 9) clearInterval(id) }, 0)"}) {
    SCOPED_TRACE(start);
    // `times` and `t0` are set afresh for each variant, so the second run's times count from its
    // own start although the mock clock has moved on.
    Eval(std::string("var times = []; var t0 = performance.now();") + start);
    Advance(100);
    // Nine entries: six at 0, then 4, 8 and 12. The 100 ms advance goes far beyond 12, so a chain
    // or interval that failed to stop at nine would add entries and fail here.
    EXPECT_EQ(Eval("times.join()"), "0,0,0,0,0,0,4,8,12");
  }
  // A negative or absurd delay counts as 0.
  Eval(
      "var order = []; setTimeout(() => order.push('b'), 1);"
      "setTimeout(() => order.push('a'), -5);"
      "setTimeout(() => order.push('c'), 1e12)");
  // -5 and 1e12 both become 0, so 'a' and 'c' fire first in creation order, and 'b' follows at 1
  // ms.
  Advance(1);
  EXPECT_EQ(Eval("order.join()"), "a,c,b");
}

TEST_F(DomWindowTest, ClearingStopsTimersFromAnywhere) {
  // Due times: 'once' at 0, 'killer' at 1, ticks at 2, 4 and 6, 'victim' at 5 had it not been
  // cleared at 1. 'once' and the third tick clear the timer that is running at that moment. The
  // last line passes an unknown id, no id and a string, which must leave the other timers alone.
  Eval(
      "var log = [];"
      "var victim = setTimeout(() => log.push('victim'), 5);"
      "setTimeout(() => { log.push('killer'); clearTimeout(victim) }, 1);"
      "var n = 0; var ticker = setInterval(() => { log.push('tick' + ++n);"
      "  if (n == 3) clearInterval(ticker) }, 2);"
      "var once = setTimeout(() => { log.push('once'); clearTimeout(once) });"
      "clearTimeout(setTimeout(() => log.push('never')));"
      "clearTimeout(12345); clearTimeout(); clearInterval('x')");
  Advance(50);
  EXPECT_EQ(Eval("log.join()"), "once,killer,tick1,tick2,tick3");
}

TEST_F(DomWindowTest, TimersOfAContextThatWentNeverRun) {
  Eval(
      "setTimeout(() => console.log('timer'), 5);"
      "setInterval(() => console.log('interval'), 1);"
      "requestAnimationFrame(() => console.log('frame'))");
  // Destroys the context with a timeout, an interval and a frame request outstanding. The advance
  // below passes all their due times, and a callback that still ran would log to `window_`, which
  // outlives the context.
  context_.reset();
  Advance(100);
  EXPECT_TRUE(window_.messages.empty());
}

TEST_F(DomWindowTest, AnimationFramesRunAtTheFrameRateWithTheirTimestamp) {
  Eval(
      "var frames = [];"
      "function frame(ts) { frames.push(typeof ts + ' ' + Math.round(ts));"
      "  if (frames.length < 3) requestAnimationFrame(frame) }"
      "requestAnimationFrame(frame);"
      "cancelAnimationFrame(requestAnimationFrame(() => frames.push('gone')))");
  // At 60 frames a second the first frame is due at about 16.7 ms, so nothing has run at 15.
  Advance(15);
  EXPECT_EQ(Eval("frames.join()"), "");
  Advance(40);
  // The clock is now at 55 ms, past frames at 16.7, 33.3 and 50, which round to 17, 33 and 50.
  // Each callback asks for the next one until three are logged, and the cancelled request never
  // adds 'gone'.
  EXPECT_EQ(Eval("frames.join()"), "number 17,number 33,number 50");
  EXPECT_EQ(Eval("requestAnimationFrame()"),
            "threw TypeError: Failed to execute 'requestAnimationFrame' on "
            "'Window': The callback provided as parameter 1 is not a "
            "function.");

  // A hidden, throttled page: no frames, timers at whole seconds.
  window_.throttled = true;
  // The clock stands at 55 ms, so the 10 ms timer would normally fire at 65. Throttling moves it
  // to the next whole second, 1000.
  Eval(
      "var hidden = []; requestAnimationFrame(() => hidden.push('frame'));"
      "setTimeout(() => hidden.push('timer ' + Math.round(performance.now())),"
      " 10)");
  Advance(900);
  // The clock is at 955 ms: past the timer's own due time, but short of the whole second.
  EXPECT_EQ(Eval("hidden.join()"), "");
  Advance(1000);
  // At 1955 ms the timer has run, and it recorded 1000 as its time. The frame request is still
  // held back, however long the page stays hidden.
  EXPECT_EQ(Eval("hidden.join()"), "timer 1000");
  window_.throttled = false;
  // Tells the timers to look at the flag again. The frame asked for while hidden was kept, not
  // dropped, and runs within the next 20 ms.
  context_->timers()->ThrottlingChanged();
  Advance(20);
  EXPECT_EQ(Eval("hidden.join()"), "timer 1000,frame");
}

TEST_F(DomWindowTest, PerformanceClock) {
  // The clock starts at 0 for a new context, and `performance` gives the same object on each read.
  // The && passes the number through as the result.
  EXPECT_EQ(Eval("performance === performance && performance.now()"), "0");
  Advance(25);
  EXPECT_EQ(Eval("performance.now()"), "25");
  // Allows a second of difference, so the origin and the wall clock need to agree only roughly.
  EXPECT_EQ(Eval("Math.abs(performance.timeOrigin + performance.now() - "
                 "Date.now()) < 1000"),
            "true");
}

// One script and the complete list of messages it must produce, in order.
struct ConsoleCase {
  const char* script;
  std::vector<std::string> messages;  // "<level> <text>"
};

// Only the first argument is a format string: in console.log('100%%', '%d left') the second is
// appended as it stands. %d and %i cut towards zero, so 42.9 gives 42 and '7.8' gives 7. The cases
// share one context, so counters, group depth and globals carry over; a new case must close its
// groups and reset the labels it relies on.
TEST_F(DomWindowTest, ConsoleMethodsFormatTheirArguments) {
  // clang-format off
  const ConsoleCase kCases[] = {
      {"console.log('a', 1, true, null, undefined)", {"1 a 1 true null undefined"}},
      {"console.info('%s is %d years, %i, %f', 'Bob', 42.9, '7.8', 1.5)",
       {"1 Bob is 42 years, 7, 1.5"}},
      {"console.log('%d %o and %O', {}, {a: 1}, [1, 'x'])",
       {"1 NaN { a: 1 } and [ 1, 'x' ]"}},
      {"console.log('%cstyled', 'color: red', 'rest')", {"1 styled rest"}},
      {"console.log('100%%', '%d left')", {"1 100% %d left"}},
      {"console.debug(-0, 10n, Symbol('s'))", {"0 -0 10n Symbol(s)"}},
      {"console.warn(function foo() {}, () => 1)",
       {"2 [Function: foo] [Function (anonymous)]"}},
      {"console.error({a: {b: {c: {d: {}}}}}, [[[[1]]]])",
       {"3 { a: { b: { c: [Object] } } } [ [ [ [Array] ] ] ]"}},
      {"var o = {n: 1}; o.self = o; console.log(o)", {"1 { n: 1, self: [Circular] }"}},
      {"console.log(new Map([['k', 1]]), new Set([2]), {get g() { throw 1 }})",
       {"1 Map(1) { 'k' => 1 } Set(1) { 2 } { g: [Getter] }"}},
      {"console.log(document.getElementById('x'), document.body, document)",
       {"1 <p id=\"x\"> <body> #document"}},
      {"class Point { constructor() { this.x = 1 } }; console.log(new Point)",
       {"1 Point { x: 1 }"}},
      {"console.assert(1 === 2, 'math', 3); console.assert(true, 'no');"
       "console.assert(0)",
       {"3 Assertion failed: math 3", "3 Assertion failed"}},
      {"console.dir('s'); console.dir({a: [1]})", {"1 's'", "1 { a: [ 1 ] }"}},
      {"console.count(); console.count(); console.count('a'); console.countReset();"
       "console.count(); console.countReset('none')",
       {"1 default: 1", "1 default: 2", "1 a: 1", "1 default: 1",
        "2 Count for 'none' does not exist"}},
      {"console.group('G'); console.log('in\\nsecond'); console.groupCollapsed();"
       "console.warn('deeper'); console.groupEnd(); console.groupEnd();"
       "console.groupEnd(); console.log('out')",
       {"1 G", "1   in\n  second", "1   console.group", "2     deeper", "1 out"}},
      {"console.table([{a: 1, b: 'x'}, {a: 2}])",
       {"1 (index) | a | b\n--------+---+----\n0       | 1 | 'x'\n1       | 2 |"}},
      {"console.table(['p', 'q']); console.table(5)",
       {"1 (index) | Values\n--------+-------\n0       | 'p'\n1       | 'q'", "1 5"}},
  };
  // clang-format on
  for (const ConsoleCase& test : kCases) {
    SCOPED_TRACE(test.script);
    window_.messages.clear();
    Eval(test.script);
    // Compares the whole list, so an extra message fails too, such as one from
    // console.assert(true, 'no').
    EXPECT_EQ(window_.messages, test.messages);
  }
}

// Values that throw from every trap, or are huge, still give a message.
TEST_F(DomWindowTest, ConsoleSurvivesHostileValues) {
  // The handler of `trap` is itself a proxy that throws whenever a trap is looked up, so almost
  // any operation on `trap` throws. `deep` is 10,000 nested arrays, enough to trouble unbounded
  // recursion, and `big` has a million elements. The closing `void 0` gives the setup a known
  // result.
  constexpr char kHostile[] =
      "var trap = new Proxy({}, new Proxy({}, {get() { throw new Error('t') }}));"
      "var revocable = Proxy.revocable({}, {}); revocable.revoke();"
      "var bad = {toString() { throw 1 }, valueOf() { throw 2 }};"
      "var big = new Array(1e6).fill(7); var deep = [];"
      "for (var i = 0, d = deep; i < 1e4; ++i) d = d[0] = []; void 0";
  // Must stop the test on failure: without these variables each call below would throw a
  // ReferenceError, and "threw ..." is accepted there.
  ASSERT_EQ(Eval(kHostile), "undefined");
  // clang-format off
  const char* const kCalls[] = {
      "console.log(trap)", "console.log(revocable.proxy)",
      "console.log('%s %d %f %o', bad, bad, bad, trap)", "console.log(bad)",
      "console.log(big)", "console.log(deep)", "console.table(trap)",
      "console.table(revocable.proxy)", "console.table(big)",
      "console.count(Symbol('x'))", "console.time(bad)", "console.dir(trap)",
      "console.assert(trap, 1)", "console.group(trap); console.groupEnd()",
  };
  // clang-format on
  for (const char* call : kCalls) {
    SCOPED_TRACE(call);
    window_.messages.clear();
    std::string result = Eval(call);
    // Returning normally and throwing to the page both pass. What counts is that the call comes
    // back with one or the other.
    EXPECT_TRUE(result == "undefined" || result.rfind("threw ", 0) == 0)
        << result;
  }
  window_.messages.clear();
  Eval("console.log(big)");
  ASSERT_EQ(window_.messages.size(), 1u);
  // Of the 1,000,000 elements 100 are printed, which leaves 999,900 for the summary. At about
  // three characters each the message stays well below the limit checked next.
  EXPECT_THAT(window_.messages[0], HasSubstr("... 999900 more items ]"));
  EXPECT_LT(window_.messages[0].size(), 1000u);
}

TEST_F(DomWindowTest, ConsoleTimersTracesAndLines) {
  // Starts 't' and the unnamed timer, which is reported as "default", at the same mock time. The
  // repeated 't' only gives a warning.
  Eval("console.time('t'); console.time('t'); console.time()");
  Advance(5);
  // timeLog() reports 5 ms and appends its extra arguments, but leaves the timer running, so
  // timeEnd() can still report 7 ms from the same start.
  Eval("console.timeLog('t', 'half', 2)");
  Advance(2);
  // The first timeEnd('t') removes the timer, so the second finds none and warns.
  Eval("console.timeEnd('t'); console.timeEnd('t'); console.timeEnd()");
  EXPECT_THAT(window_.messages,
              ElementsAre("2 Timer 't' already exists", "1 t: 5.000 ms half 2",
                          "1 t: 7.000 ms", "2 Timer 't' does not exist",
                          "1 default: 7.000 ms"));
  window_.messages.clear();
  // The timer messages above also added line entries, so both lists are emptied to keep them in
  // step.
  window_.lines.clear();
  Eval(
      "function inner() { console.trace('here', 1) }\n"
      "function outer() { inner() }\n"
      "\nouter(); console.trace()");
  ASSERT_EQ(window_.messages.size(), 2u);
  EXPECT_THAT(window_.messages[0], StartsWith("1 here 1\n    at inner ("));
  EXPECT_THAT(window_.messages[0], HasSubstr("\n    at outer ("));
  EXPECT_THAT(window_.messages[1], StartsWith("1 console.trace\n    at "));
  EXPECT_THAT(window_.lines, ElementsAre(1, 4));
}

TEST_F(DomWindowTest, UncaughtErrorsRaiseErrorEventsThenReachTheConsole) {
  Eval(
      "var seen = [];"
      "window.onerror = (message, source, line, column, error) => {"
      "  seen.push([message, line, column, error.message].join('|'));"
      "};\n"
      "addEventListener('error', e => seen.push(['listener', e instanceof "
      "ErrorEvent, e.isTrusted, e.message, e.lineno, "
      "e.error.name].join('|')));\n"
      "setTimeout(() => {\n  throw new TypeError('boom') }, 0)");
  Advance(0);
  // onerror was set first and so runs first, with separate arguments, while the listener gets one
  // trusted ErrorEvent. onerror returns undefined here, which does not cancel, so the console line
  // still follows.
  EXPECT_EQ(Eval("seen.join(' / ')"),
            "Uncaught TypeError: boom|4|3|boom / "
            "listener|true|true|Uncaught TypeError: boom|4|TypeError");
  EXPECT_THAT(window_.messages, ElementsAre("3 Uncaught TypeError: boom"));
  EXPECT_THAT(window_.lines, ElementsAre(4));

  // onerror answering true, or a listener preventing the default, cancels
  // the console report; what the handler itself throws is reported alone.
  struct Case {
    const char* handler;
    std::vector<std::string> messages;
  };
  // In the last case 'inner' comes before 'raised', because the handler runs, and its own error is
  // reported, before the console line for the original error is written.
  const Case kCases[] = {
      {"window.onerror = () => true", {}},
      {"window.onerror = () => false", {"3 Uncaught Error: raised"}},
      {"addEventListener('error', e => e.preventDefault())", {}},
      {"window.onerror = () => { throw new Error('inner') }",
       {"3 Uncaught Error: inner", "3 Uncaught Error: raised"}},
  };
  for (const Case& test : kCases) {
    SCOPED_TRACE(test.handler);
    // A fresh context keeps one case's error handlers out of the next. The new one is built before
    // the assignment destroys the old one, and both use the same document.
    context_ = std::make_unique<DomScriptContext>(isolate(), document_, 0);
    context_->set_window_client(&window_);
    window_.messages.clear();
    Eval(test.handler);
    Eval(
        "document.body.addEventListener('click', () => { throw new "
        "Error('raised') }); document.body.dispatchEvent(new Event('click'))");
    EXPECT_EQ(window_.messages, test.messages);
  }

  // Microtasks and rejected promises nobody handles by the end of the task.
  context_ = std::make_unique<DomScriptContext>(isolate(), document_, 0);
  context_->set_window_client(&window_);
  window_.messages.clear();
  // The queued error is thrown during the microtask checkpoint and comes first; the rejections
  // still unhandled after it follow in order. 'handled' and 'late' both get their catch() within
  // the same script, so neither is reported. The rejection value 7 is printed as it is, without an
  // "Error:" prefix.
  Eval(
      "queueMicrotask(() => { throw new RangeError('queued') });"
      "Promise.reject(new Error('nope'));"
      "Promise.reject(7);"
      "Promise.reject(new Error('handled')).catch(() => {});"
      "var late = Promise.reject(new Error('late')); late.catch(() => {})");
  Advance(0);
  EXPECT_THAT(window_.messages,
              ElementsAre("3 Uncaught RangeError: queued",
                          "3 Uncaught (in promise) Error: nope",
                          "3 Uncaught (in promise) 7"));
}

// Rejections left unhandled at the end of their task are told to the page
// first: a listener's preventDefault keeps the console line away, and a
// handler added later is told as "rejectionhandled" from a task of its own.
TEST_F(DomWindowTest, UnhandledRejectionEventsComeBeforeTheConsole) {
  // The handler logs each event before the listener decides what to do with it, so 'quiet' appears
  // in `seen` although its console line is cancelled. The listener saves the promise of 'kept' so
  // that a later task can handle it.
  Eval(
      "var seen = []; var kept;"
      "onunhandledrejection = e => seen.push(['handler', e.constructor.name, "
      "  e.isTrusted, e.cancelable, e.reason && e.reason.message].join('|'));"
      "addEventListener('unhandledrejection', e => {"
      "  if (e.reason.message === 'quiet') e.preventDefault();"
      "  if (e.reason.message === 'kept') kept = e.promise;"
      "});"
      "onrejectionhandled = e => seen.push(['handled', e.reason.message, "
      "  e.promise === kept, e.cancelable].join('|'));"
      "Promise.reject(new Error('loud'));"
      "Promise.reject(new Error('quiet'));"
      "Promise.reject(new Error('kept'));"
      "Promise.reject(new Error('caught')).catch(() => {});");
  Advance(0);
  EXPECT_EQ(Eval("seen.join(' / ')"),
            "handler|PromiseRejectionEvent|true|true|loud / "
            "handler|PromiseRejectionEvent|true|true|quiet / "
            "handler|PromiseRejectionEvent|true|true|kept");
  // 'quiet' was cancelled and 'caught' had a handler in time, which leaves two of the four
  // rejections.
  EXPECT_THAT(window_.messages,
              ElementsAre("3 Uncaught (in promise) Error: loud",
                          "3 Uncaught (in promise) Error: kept"));
  Eval("seen = []; kept.catch(() => {}); seen.push('same task')");
  // The checkpoint in Eval() has already run, yet no "rejectionhandled" has arrived. It needs a
  // task, which the Advance(0) below runs.
  EXPECT_EQ(Eval("seen.join(' / ')"), "same task");
  Advance(0);
  // The event carries the same promise as the earlier one, and unlike "unhandledrejection" it
  // cannot be cancelled.
  EXPECT_EQ(Eval("seen.join(' / ')"), "same task / handled|kept|true|false");

  // Pages make their own; the promise is required.
  struct Case {
    const char* script;
    const char* result;
  };
  const Case kCases[] = {
      {"var p = Promise.resolve(); var e = new PromiseRejectionEvent('x', "
       "{promise: p, reason: 5}); [e.promise === p, e.reason, e.isTrusted]"
       ".join()",
       "true,5,false"},
      {"new PromiseRejectionEvent('x', {reason: 1})",
       "threw TypeError: Failed to construct 'PromiseRejectionEvent': The "
       "'promise' member of the init dictionary must be an object."},
      {"new PromiseRejectionEvent('x')",
       "threw TypeError: Failed to construct 'PromiseRejectionEvent': The "
       "'promise' member of the init dictionary must be an object."},
      {"Object.getOwnPropertyDescriptor(PromiseRejectionEvent.prototype, "
       "'reason').get.call(new Event('x'))",
       "threw TypeError: Illegal invocation"},
  };
  // `isTrusted` is false for an event the page makes itself. The last case calls the `reason`
  // getter on a plain Event, which must throw rather than read a field that object does not have.
  for (const Case& test : kCases) {
    SCOPED_TRACE(test.script);
    EXPECT_EQ(Eval(test.script), test.result);
  }
}

TEST_F(DomWindowTest, ScriptMadeErrorEvents) {
  EXPECT_EQ(Eval("var e = new ErrorEvent('error', {message: 'm', filename: 'f',"
                 " lineno: 3, colno: 4, error: {code: 5}, cancelable: true});"
                 "[e.message, e.filename, e.lineno, e.colno, e.error.code,"
                 " e.isTrusted, e instanceof Event].join()"),
            "m,f,3,4,5,false,true");
  EXPECT_EQ(Eval("var plain = new ErrorEvent('x'); [plain.message, "
                 "plain.lineno, plain.error].join('|')"),
            "|0|");
  // Dispatched by script, it reaches onerror with its values.
  EXPECT_EQ(
      Eval("var got; onerror = (m, s, l) => { got = m + s + l; return true };"
           "dispatchEvent(e); got"),
      "mf3");
  EXPECT_EQ(Eval("Object.getOwnPropertyDescriptor(ErrorEvent.prototype, "
                 "'message').get.call({})"),
            "threw TypeError: Illegal invocation");
  // Dispatching an ErrorEvent from script left no console line. The TypeError just above is not
  // there either: an error thrown out of Eval's script comes back as its result.
  EXPECT_TRUE(window_.messages.empty());
}

TEST_F(DomWindowTest, DialogsAskTheFrameAndAnswerItsDefaultsWithoutOne) {
  window_.answer = {true, "typed"};
  // alert() returns undefined, which join() shows as empty. prompt() without arguments still asks,
  // with both texts empty, and is recorded as "2 |".
  EXPECT_EQ(Eval("[alert('hi'), confirm('sure?'), prompt('name?', 'bob'),"
                 " prompt()].join('|')"),
            "|true|typed|typed");
  EXPECT_THAT(window_.dialogs,
              ElementsAre("0 hi|", "1 sure?|", "2 name?|bob", "2 |"));
  // When the dialog is refused, its text must not reach the page: prompt() returns null, not
  // "ignored".
  window_.answer = {false, "ignored"};
  EXPECT_EQ(Eval("[confirm(1), prompt(2, 3) === null, alert({toString() "
                 "{ return 'obj' }})].join('|')"),
            "false|true|");
  EXPECT_EQ(window_.dialogs.back(), "0 obj|");
  // Long texts are cut between characters.
  window_.dialogs.clear();
  Eval("alert('é'.repeat(40000))");
  ASSERT_EQ(window_.dialogs.size(), 1u);
  // 'é' takes two bytes in UTF-8, so the text is 80,000 bytes before the cut. The 2 stands for the
  // leading "0 " and the 1 for the closing bar of the record.
  EXPECT_EQ(window_.dialogs[0].size(), 2 + kMaxScriptDialogTextBytes + 1);
  // The message is converted to a string first, so an error from toString() reaches the calling
  // script.
  EXPECT_EQ(Eval("alert({toString() { throw new Error('no') }})"),
            "threw Error: no");

  context_->set_window_client(nullptr);
  EXPECT_EQ(Eval("[String(alert('x')), confirm('x'), prompt('x')].join()"),
            "undefined,false,");
  // Checked by itself because join() above shows null as empty text.
  EXPECT_EQ(Eval("prompt('x')"), "null");
}

TEST_F(DomWindowTest, WindowIdentityNameScreenAndBounds) {
  EXPECT_EQ(Eval("window === self && self === globalThis && "
                 "window.window === window && self.self === window"),
            "true");
  window_.name = "kept";
  // Reads the name set on the frame from C++, then assigns a number, which is stored as the string
  // "42". The check below shows that the write reached the frame.
  EXPECT_EQ(Eval("var before = name; name = 42; before + ' ' + typeof name + "
                 "' ' + window.name"),
            "kept string 42");
  EXPECT_EQ(window_.name, "42");

  window_.screen.screen = {0, 0, 2560, 1440};
  // The available area begins 25 pixels down, so availTop differs from availLeft and a swap of the
  // two would show.
  window_.screen.available = {0, 25, 2560, 1400};
  window_.screen.window = {100, 200, 800, 600};
  EXPECT_EQ(
      Eval("[screen.width, screen.height, screen.availWidth, "
           "screen.availHeight, screen.availLeft, screen.availTop, "
           "screen.colorDepth, screen.pixelDepth, screen === screen].join()"),
      "2560,1440,2560,1400,0,25,24,24,true");
  EXPECT_EQ(Eval("[screenX, screenY, screenLeft, screenTop].join()"),
            "100,200,100,200");

  struct Case {
    const char* script;
    const char* request;  // empty: none
  };
  // clang-format off
  const Case kCases[] = {
      {"moveTo(10, 20)", "10,20 800x600"},
      {"moveBy(-150, 5.9)", "-50,205 800x600"},
      {"moveBy(NaN, Infinity)", "100,200 800x600"},
      {"resizeTo(1024.5, '768')", "100,200 1024x768"},
      {"resizeTo(-5, 10)", "100,200 0x10"},
      {"resizeBy(-1000, 100)", "100,200 0x700"},
      {"moveBy(4e9, -4e9)", "2147483647,-2147483448 800x600"},
  };
  // clang-format on
  for (const Case& test : kCases) {
    SCOPED_TRACE(test.script);
    // Each case starts from 100,200 800x600. moveBy(-150, 5.9) drops the fraction and gives
    // -50,205. NaN and Infinity count as 0, and a size below zero becomes 0. In moveBy(4e9, -4e9)
    // each offset is first limited to 32 bits: 100 + 2147483647 stays at 2147483647, and 200 -
    // 2147483648 gives -2147483448.
    window_.moves.clear();
    EXPECT_EQ(Eval(test.script), "undefined");
    // Stops the test before back() is called on an empty vector.
    ASSERT_FALSE(window_.moves.empty());
    EXPECT_EQ(window_.moves.back(), test.request);
  }
  window_.moves.clear();
  EXPECT_EQ(Eval("moveTo(1)"),
            "threw TypeError: Failed to execute 'moveTo' on 'Window': 2 "
            "arguments required, but only 1 present.");
  // The argument count is checked before anything is sent, so the failed call leaves no request
  // behind.
  EXPECT_TRUE(window_.moves.empty());

  // The no-layout answers take assignments without throwing.
  EXPECT_EQ(Eval("'use strict'; var p = document.getElementById('x');"
                 "p.scrollTop = 50; p.scrollLeft = 5; scroll(0, 10); "
                 "scrollTo(0, 10); [p.scrollTop, scrollX, scrollY].join()"),
            "0,0,0");
  // `p` is a global left by the previous script. Without layout the scroll calls do nothing
  // visible, sizes are 0, there are no client rectangles and the computed style text is empty.
  EXPECT_EQ(
      Eval("p.scrollIntoView(); p.scrollTo(0, 1); p.scroll(); p.scrollBy(1, 1);"
           "[p.scrollWidth, p.scrollHeight, p.getClientRects().length,"
           " getComputedStyle(p).cssText].join()"),
      "0,0,0,");
  EXPECT_EQ(Eval("Element.prototype.scrollIntoView.call({})"),
            "threw TypeError: Illegal invocation");

  // Without a frame: the name is the context's own, the screen empty.
  context_->set_window_client(nullptr);
  // The name is now stored and read back without the recorder, and screen values fall back to 0
  // although `window_.screen` is still filled in.
  EXPECT_EQ(Eval("name = 'own'; [name, screen.width, screenX].join()"),
            "own,0,0");
  Eval("moveTo(1, 2)");
  // `moves` was emptied earlier, so a request that still reached the detached recorder would show
  // here.
  EXPECT_TRUE(window_.moves.empty());

  // Old scripts declare their own `self`; the window's is replaced.
  EXPECT_EQ(Eval("var self = 'mine'; var screenX = 3; [self, screenX, "
                 "window.self].join()"),
            "mine,3,mine");
}

}  // namespace
}  // namespace engine

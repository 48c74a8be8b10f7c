// Tests of preventable events and their emission through Node's callback
// machinery.
#include "common/event_emission.h"

#include <string>
#include <vector>

#include "common/call_script_method.h"
#include "common/event_emitter.h"
#include "common/test/event_emission_test_binding.h"
#include "common/test/node_test_environment.h"
#include "gtest/gtest.h"

namespace vornelle {
namespace {

// Exercises event emission from C++ into script listeners, with a real Node environment behind it.
// The set-up installs a test binding and leaves one emitter in the global `target`; tests add
// listeners to it, then emit either from script through emitFromNative or from C++ through the
// emission functions. Listeners mostly record what they saw in a global array, which is read back
// as text. The later tests cover the cases where emit is replaced, missing or throwing, or where
// no Node environment is there to take the call.
class EventEmissionTest : public test::NodeTest {
 protected:
  void SetUp() override {
    // The base set-up has to run first, since the next two lines already use node_env() and Run().
    NodeTest::SetUp();
    test::InstallEventEmissionTestBinding(node_env());
    Run("globalThis.target = createTestEventTarget();");
  }
};

TEST_F(EventEmissionTest, EmittersInheritTheStoredPrototypeWhichIsSetOnce) {
  EXPECT_EQ(RunToString("target instanceof require('events')"), "true");
  EXPECT_EQ(RunToString("createTestEventTarget() !== target"), "true");
  // The set-up has used the one permitted call by now, so even a valid object is refused. The
  // check after this one shows that the refused {} did not replace the stored prototype.
  EXPECT_EQ(
      RunExpectingException("eventEmitterModule.setEventEmitterPrototype({})"),
      "TypeError: One-time callback was called more than once");
  EXPECT_TRUE(GetEventEmitterPrototype(isolate())->StrictEquals(
      Run("require('events').EventEmitter.prototype")));

  // A second initialisation gives an exports object whose setter has not been used yet. The call
  // with 5 therefore gets as far as the argument check and fails there, not on the one-time rule.
  v8::Local<v8::Object> exports = v8::Object::New(isolate());
  InitializeEventEmitterModule(exports, v8::Undefined(isolate()), context(),
                               nullptr);
  node_env().SetGlobal("fresh", exports);
  EXPECT_EQ(RunExpectingException("fresh.setEventEmitterPrototype(5)"),
            "TypeError: Cannot convert the argument at index 0 (a number).");
}

TEST_F(EventEmissionTest, PreventionIsReportedOnlyWhenAListenerPrevents) {
  struct Case {
    // Script run before the measured emission. The `once` row also emits by itself, which uses up
    // its listener, so the measured emission finds none and reports false.
    const char* listeners;
    const char* prevented;
  } cases[] = {
      {"", "false"},
      {"target.on('ping', () => {});", "false"},
      {"target.on('ping', (e) => e.preventDefault());", "true"},
      {"target.on('ping', (e) => { e.preventDefault(); e.preventDefault(); });",
       "true"},
      {"target.on('ping', (e) => e.preventDefault()); target.on('ping', () => "
       "{});",
       "true"},
      {"target.once('ping', (e) => e.preventDefault()); "
       "target.emitFromNative('ping', 0, 0);",
       "false"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.listeners);
    // All rows share one target. Without this, a preventing listener from an earlier row would
    // stay and turn the last row's result to true.
    Run("target.removeAllListeners('ping');");
    Run(c.listeners);
    EXPECT_EQ(RunToString("target.emitFromNative('ping', 1, 'two')"),
              c.prevented);
  }
}

TEST_F(EventEmissionTest, ListenersGetTheEventAndTheArguments) {
  // Each emission records seven entries at once and an eighth, 'tick', when Node runs its tick
  // queue. The argument count is 3: the event and the two values.
  Run("globalThis.seen = [];"
      "target.on('ping', function(event, first, second) {"
      "  seen.push(this === target, event.defaultPrevented, first, second, "
      "arguments.length);"
      "  event.defaultPrevented = true;"  // Read-only: ignored.
      "  seen.push(event.defaultPrevented);"
      "  event.preventDefault();"
      "  seen.push(event.defaultPrevented);"
      "  process.nextTick(() => seen.push('tick'));"
      "});");
  // From script, the emission is nested in the script's own callback scope:
  // ticks wait for the outermost one.
  EXPECT_EQ(RunToString("target.emitFromNative('ping', 7, 'x'); seen.join()"),
            "true,false,7,x,3,false,true");
  // The first script has ended, so its tick has run and is now the last entry. splice(0) also
  // empties the array for the emission from native code below.
  EXPECT_EQ(RunToString("seen.splice(0).pop()"), "tick");

  // From native code, the emission's callback scope is the outermost: Node's
  // ticks have run when it returns.
  v8::Local<v8::Object> wrapper = Run("target").As<v8::Object>();
  EXPECT_TRUE(
      EmitPreventableEvent(isolate(), wrapper, "ping", 8, std::string("y")));
  // One entry more than in the nested case: 'tick' is there without another script having run in
  // between.
  EXPECT_EQ(RunToString("seen.join()"), "true,false,8,y,3,false,true,tick");
}

TEST_F(EventEmissionTest, EventsWithoutAnEventObjectPassOnlyTheArguments) {
  Run("globalThis.seen = [];"
      "target.on('plain', (...args) => seen.push(JSON.stringify(args)));"
      "target.on('bare', (...args) => seen.push(args.length));");
  v8::Local<v8::Object> wrapper = Run("target").As<v8::Object>();
  // The int, the string and the bool each pass through their converter. The recorded array starts
  // with 3, which shows that no event object was put in front.
  EXPECT_TRUE(EmitScriptEventWithoutEvent(isolate(), wrapper, "plain", 3,
                                          std::string("x"), true)
                  ->IsTrue());  // emit() returns whether there were listeners.
  // With no arguments at all, emit gets the name alone and the listener sees a count of 0.
  EXPECT_TRUE(
      EmitScriptEventWithoutEvent(isolate(), wrapper, "bare")->IsTrue());
  EXPECT_EQ(RunToString("seen.join(' ')"), "[3,\"x\",true] 0");
}

TEST_F(EventEmissionTest, NamesAndAReplacedEmitAreTakenAsTheyAreNow) {
  Run("globalThis.seen = [];"
      "target.on('one', (e, n) => seen.push('one ' + n));"
      "target.on('two', (e, n) => seen.push('two ' + n));");
  v8::Local<v8::Object> wrapper = Run("target").As<v8::Object>();
  // The order switches the name, repeats it and returns to the first, so a converted name reused
  // for the wrong event would show up in the text.
  const std::string names[] = {"one", "two", "two", "one"};
  for (int i = 0; i < 4; ++i)
    EmitScriptEventInContext(isolate(), context(), wrapper, names[i],
                             v8::Object::New(isolate()), i);
  // An own property now hides the inherited emit. It only records the name and returns nothing, so
  // the listeners stay silent and the result is undefined.
  Run("target.emit = function(name, event, n) { seen.push('own ' + name); };");
  EmitScriptEventInContext(isolate(), context(), wrapper, "one",
                           v8::Object::New(isolate()), 4);
  EXPECT_TRUE(EmitScriptEventWithoutEvent(isolate(), wrapper, "two", 5)
                  ->IsUndefined());  // The own emit's result.
  EXPECT_EQ(RunToString("seen.join()"),
            "one 0,two 1,two 2,one 3,own one,own two");
}

TEST_F(EventEmissionTest, EmitGetsEveryArgumentCountAndIsLookedUpEachTime) {
  Run("globalThis.seen = [];"
      "target.on('count', function(...args) {"
      "  seen.push(this === target && arguments.length + ':' + args.join('+'));"
      "});");
  v8::Local<v8::Object> wrapper = Run("target").As<v8::Object>();
  // Short events and long ones, past the callers of fixed arity, with the
  // context known and looked up.
  for (int32_t arity : {0, 1, 2, 10, 11, 12, 20}) {
    SCOPED_TRACE(arity);
    // The first value is the event name, which emit does not pass on. Arity 2 thus sends three
    // values, and the listener records "2:0+1".
    std::vector<v8::Local<v8::Value>> values = {Str("count")};
    std::string expected = std::to_string(arity) + ":";
    for (int32_t i = 0; i < arity; ++i) {
      values.push_back(v8::Integer::New(isolate(), i));
      expected += (i ? "+" : "") + std::to_string(i);
    }
    // Holds a pointer into `values`, so it is made only after the last push_back; a later one
    // could move the elements and leave it dangling.
    const ScriptMethodArguments arguments = {
        values.data(), static_cast<int32_t>(values.size())};
    Run("seen = [];");
    // This call is given the context and the next one looks it up. Both must record the same text,
    // which is why `expected` appears twice below.
    EXPECT_TRUE(
        CallEmitMethodInContext(isolate(), context(), wrapper, arguments)
            ->IsTrue());
    EXPECT_TRUE(CallEmitMethodWithArgs(isolate(), wrapper, arguments)->IsTrue());
    EXPECT_EQ(RunToString("seen.join()"), expected + "," + expected);
  }
  // An emit that is not a function is not called; one whose getter throws
  // gives false and goes to Node; a restored emit is found again.
  Run("seen = []; target.emit = 5;");
  // Undefined, not false: a property that is no function is told apart from a call that failed.
  EXPECT_TRUE(
      EmitScriptEventWithoutEvent(isolate(), wrapper, "count", 1)->IsUndefined());
  // The property must be configurable, or the delete further down could not remove it.
  Run("Object.defineProperty(target, 'emit', {"
      "  configurable: true, get() { throw new Error('getter'); } });");
  EXPECT_TRUE(EmitScriptEventInContext(isolate(), context(), wrapper, "count",
                                       v8::Object::New(isolate()), 2)
                  ->IsFalse());
  EXPECT_EQ(node_env().TakeUncaughtExceptions(),
            (std::vector<std::string>{"Error: getter"}));
  // Removing the own property uncovers the inherited emit again.
  Run("delete target.emit;");
  EXPECT_TRUE(
      EmitScriptEventWithoutEvent(isolate(), wrapper, "count", 3)->IsTrue());
  // Only the last emission reached the listener: one argument, the value 3. Those with 1 and 2
  // left no entry.
  EXPECT_EQ(RunToString("seen.join()"), "1:3");
}

TEST_F(EventEmissionTest, ThrowingListenerGivesFalseAndGoesToNode) {
  // The optional call is needed because the second emission below passes a plain object, which has
  // no preventDefault. The listener then still gets to its own throw.
  Run("target.on('ping', (e) => { e.preventDefault?.(); throw new "
      "Error('listener'); });");
  v8::Local<v8::Object> wrapper = Run("target").As<v8::Object>();
  // The flag is what the listener did before it threw.
  EXPECT_TRUE(EmitPreventableEvent(isolate(), wrapper, "ping", 1, 2));
  v8::Local<v8::Value> arguments[] = {Str("ping"), v8::Object::New(isolate())};
  EXPECT_TRUE(
      CallScriptMethodWithArgs(isolate(), wrapper, "emit", {arguments, 2})
          ->IsFalse());
  // One error from each of the two emissions, both reported to Node and neither left pending in
  // the caller.
  EXPECT_EQ(node_env().TakeUncaughtExceptions(),
            (std::vector<std::string>{"Error: listener", "Error: listener"}));
  // A property that is not a function is not called.
  EXPECT_TRUE(CallScriptMethodWithArgs(isolate(), wrapper, "missing", {})
                  ->IsUndefined());
}

TEST_F(EventEmissionTest, NothingIsEmittedWithoutAWrapperOrANodeEnvironment) {
  Run("globalThis.calls = 0; target.on('ping', () => ++calls);");
  // An empty wrapper ends the call before an event object is even created.
  EXPECT_FALSE(EmitPreventableEvent(isolate(), v8::MaybeLocal<v8::Object>(),
                                    "ping", 1, 2));

  v8::Local<v8::Object> node_wrapper = Run("target").As<v8::Object>();
  {
    // A context without a Node environment, with an object that would count
    // calls too.
    v8::Local<v8::Context> plain = v8::Context::New(isolate());
    v8::Context::Scope scope(plain);
    v8::Local<v8::Object> object =
        v8::Script::Compile(
            plain, Str("globalThis.plainCalls = 0;"
                       "({ emit() { ++plainCalls; return 'called'; } })"))
            .ToLocalChecked()
            ->Run(plain)
            .ToLocalChecked()
            .As<v8::Object>();
    EXPECT_TRUE(
        CallScriptMethodWithArgs(isolate(), object, "emit", {})->IsFalse());
    EXPECT_FALSE(EmitPreventableEvent(isolate(), object, "ping"));
    // The reverse mix: the object belongs to the Node context, but the current context is the
    // plain one. Its listener must not run either, which the check of `calls` after the block
    // confirms.
    EXPECT_FALSE(EmitPreventableEvent(isolate(), node_wrapper, "ping", 1, 2));
    EXPECT_EQ(v8::Script::Compile(plain, Str("plainCalls"))
                  .ToLocalChecked()
                  ->Run(plain)
                  .ToLocalChecked()
                  ->Int32Value(plain)
                  .FromJust(),
              0);
    // Current context with Node, object from the plain context: still nothing
    // is called.
    v8::Context::Scope node_scope(context());
    // The object's emit would have returned 'called', so false shows that it was not reached.
    EXPECT_TRUE(
        CallScriptMethodWithArgs(isolate(), object, "emit", {})->IsFalse());
  }
  EXPECT_TRUE(EmitScriptEventWithoutEvent(
                  isolate(), v8::MaybeLocal<v8::Object>(), "ping", 1)
                  ->IsFalse());
  EXPECT_EQ(RunToString("calls"), "0");
  // The same wrapper as before, now with the Node context current again. The result is false here
  // because the listener prevents nothing; only the counter going from 0 to 1 tells this from an
  // emission that never took place.
  EXPECT_TRUE(EmitPreventableEvent(isolate(), node_wrapper, "ping", 1, 2) ==
              false);
  EXPECT_EQ(RunToString("calls"), "1");
}

}  // namespace
}  // namespace vornelle

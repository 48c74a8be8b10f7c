// Tests of the page events' emission road: the event object, prevention,
// a replaced emit, throwing listeners and Node's queues after an emission.
#include "browser/api/page_event_emission.h"

#include <string>
#include <vector>

#include "common/test/node_test_environment.h"
#include "gtest/gtest.h"

namespace vornelle {
namespace {

// Each test emits from native code on `target`, a Node EventEmitter, while its listeners record
// what they got in the global array `seen`.
class PageEventEmissionTest : public test::NodeTest {
 protected:
  void SetUp() override {
    // The base class goes first, because Run() needs the environment it sets up.
    NodeTest::SetUp();
    Run("globalThis.target = new (require('events'))();"
        "globalThis.seen = [];");
  }

  // Emits `name` with the arguments (7, 'x') from native code.
  bool Emit(const char* name) {
    // The scope frees the handles of each emission. Only a bool leaves it, so no handle outlives
    // it.
    v8::HandleScope scope(isolate());
    v8::Local<v8::Value> values[] = {Str(name), v8::Integer::New(isolate(), 7),
                                     Str("x")};
    return EmitPageEventThroughScript(isolate(), context(),
                                      Run("target").As<v8::Object>(),
                                      {values, 3});
  }
};

TEST_F(PageEventEmissionTest, ListenersGetTheEventAndTheArgumentsAndCanPrevent) {
  // The less obvious rows: 'yes' does not count, because the flag is compared strictly with true.
  // preventDefault called without a receiver changes nothing and doesn't throw. The once listener
  // is used up by the emission from script, so the native one finds no listener.
  struct Case {
    const char* listeners;
    bool prevented;
  } cases[] = {
      {"", false},
      {"target.on('ping', () => {});", false},
      {"target.on('ping', (e) => e.preventDefault());", true},
      {"target.on('ping', (e) => { e.defaultPrevented = true; });", true},
      {"target.on('ping', (e) => { e.defaultPrevented = 'yes'; });", false},
      {"target.on('ping', (e) => e.preventDefault.call(undefined));", false},
      {"target.once('ping', (e) => e.preventDefault());"
       "target.emit('ping', { preventDefault() {} });",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.listeners);
    // Listeners of the row before would otherwise still run and could prevent this row's event.
    Run("target.removeAllListeners('ping');");
    Run(c.listeners);
    EXPECT_EQ(Emit("ping"), c.prevented);
  }
  Run("target.removeAllListeners('ping');"
      "target.on('ping', function(event, ...args) {"
      "  seen.push(this === target, Object.keys(event).join('+'),"
      "            Object.getPrototypeOf(event) === Object.prototype,"
      "            ...args);"
      "});"
      "target.on('pong', (event) => seen.push('pong', event.defaultPrevented));");
  // The pong between two pings shows that each name reaches its own listeners. A ping adds five
  // entries to `seen`, a pong two.
  Emit("ping");
  Emit("pong");
  Emit("ping");
  EXPECT_EQ(RunToString("seen.join()"),
            "true,defaultPrevented+preventDefault,true,7,x,pong,false,"
            "true,defaultPrevented+preventDefault,true,7,x");
  // Each event is a fresh object; preventDefault is one function.
  Run("seen = []; target.on('ping', (e) => seen.push(e));");
  Emit("ping");
  Emit("ping");
  EXPECT_EQ(RunToString("seen[0] !== seen[1] && "
                        "seen[0].preventDefault === seen[1].preventDefault"),
            "true");
}

// The emitter is picked by argument count: 0 to 10 have one each, while 11, 12 and 20 share the
// one with a rest parameter. The listener prevents odd counts, so both results are checked on both
// kinds.
TEST_F(PageEventEmissionTest, EveryArgumentCountReachesTheListenerAsItIs) {
  Run("target.on('count', function(event, ...args) {"
      "  seen.push(arguments.length - 1 + ':' + args.join('+'));"
      "  if (args.length % 2) event.preventDefault();"
      "});");
  // Short events and long ones (past the emitters of fixed arity).
  for (int32_t arity : {0, 1, 2, 9, 10, 11, 12, 20}) {
    SCOPED_TRACE(arity);
    v8::HandleScope scope(isolate());
    // The name takes the first place, so the array is one longer than the arity.
    std::vector<v8::Local<v8::Value>> values = {Str("count")};
    std::string expected = std::to_string(arity) + ":";
    for (int32_t i = 0; i < arity; ++i) {
      values.push_back(v8::Integer::New(isolate(), i));
      // Builds what the listener should report: "0:" for no arguments, "2:0+1" for two. The number
      // before the colon is arguments.length without the event.
      expected += (i ? "+" : "") + std::to_string(i);
    }
    // The listener looks `seen` up by its global name, so it writes to the new array.
    Run("seen = [];");
    EXPECT_EQ(EmitPageEventThroughScript(
                  isolate(), context(), Run("target").As<v8::Object>(),
                  {values.data(), static_cast<int32_t>(values.size())}),
              arity % 2 == 1);
    EXPECT_EQ(RunToString("seen.join()"), expected);
  }
}

TEST_F(PageEventEmissionTest, NothingIsCalledWithoutANodeEnvironment) {
  Run("target.on('ping', () => seen.push('listener'));");
  v8::HandleScope scope(isolate());
  // A plain V8 context has no Node environment. The target still has a listener in the test's own
  // context, so an empty `seen` shows that the context passed in decides.
  v8::Local<v8::Context> bare = v8::Context::New(isolate());
  v8::Local<v8::Value> values[] = {Str("ping")};
  EXPECT_FALSE(EmitPageEventThroughScript(
      isolate(), bare, Run("target").As<v8::Object>(), {values, 1}));
  EXPECT_EQ(RunToString("seen.length"), "0");
}

// The emitter reads `emit` from the wrapper at each event, so a replacement counts from the next
// emission on. The first Emit runs before the change to show that nothing of the old method is
// kept.
TEST_F(PageEventEmissionTest, AReplacedEmitIsCalled) {
  Run("target.on('ping', () => seen.push('listener'));");
  Emit("ping");
  Run("target.emit = function(name, event, ...args) {"
      "  seen.push('own ' + name + ' ' + args.join(' '));"
      "  event.preventDefault();"
      "};");
  EXPECT_TRUE(Emit("ping"));
  EXPECT_EQ(RunToString("seen.join()"), "listener,own ping 7 x");
  // An emit that is not a function is not called: nothing is thrown.
  Run("target.emit = 5;");
  EXPECT_FALSE(Emit("ping"));
  // Deleting the own property uncovers the prototype's emit again, and the listener added at the
  // start is called once more.
  Run("delete target.emit;");
  Emit("ping");
  EXPECT_EQ(RunToString("seen.join()"), "listener,own ping 7 x,listener");
  EXPECT_TRUE(node_env().TakeUncaughtExceptions().empty());
}

TEST_F(PageEventEmissionTest, AThrowingListenerGoesToNodeAndKeepsTheFlag) {
  Run("target.on('ping', (e) => e.preventDefault());"
      "target.on('ping', () => { throw new Error('listener'); });"
      "target.on('pong', () => { throw new Error('again'); });");
  // The flag is what the listeners did before one threw.
  EXPECT_TRUE(Emit("ping"));
  // This listener throws without preventing, so the result must be false: the true flag of the
  // ping before may not carry over.
  EXPECT_FALSE(Emit("pong"));
  // Both errors arrive in the order of the emissions, and neither kept the native call from
  // returning.
  EXPECT_EQ(node_env().TakeUncaughtExceptions(),
            (std::vector<std::string>{"Error: listener", "Error: again"}));
}

// The native emission is the outermost call here, so Node empties its queues as it ends: first the
// nextTick callbacks, then the promise reactions.
TEST_F(PageEventEmissionTest, TicksAndMicrotasksRunWhenTheEmissionReturns) {
  Run("target.on('ping', () => {"
      "  process.nextTick(() => seen.push('tick'));"
      "  Promise.resolve().then(() => seen.push('microtask'));"
      "  seen.push('listener');"
      "});");
  Emit("ping");
  EXPECT_EQ(RunToString("seen.join()"), "listener,tick,microtask");
  // From script, the emission is nested: the queues wait for the script's
  // own callback scope.
  node_env().SetGlobal(
      "emitNested",
      v8::Function::New(context(),
                        [](const v8::FunctionCallbackInfo<v8::Value>& info) {
                          v8::Isolate* isolate = info.GetIsolate();
                          v8::Local<v8::Value> values[] = {info[0]};
                          // The function takes the event name first and the target second, and
                          // emits in the context of the calling script.
                          EmitPageEventThroughScript(
                              isolate, isolate->GetCurrentContext(),
                              info[1].As<v8::Object>(), {values, 1});
                        })
          .ToLocalChecked());
  // The join runs in the same script as the emission, before the queues get their turn, so only
  // the listener's own entry is there.
  EXPECT_EQ(RunToString("seen = []; emitNested('ping', target); seen.join()"),
            "listener");
}

}  // namespace
}  // namespace vornelle

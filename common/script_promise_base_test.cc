// Tests of script promises settled from native code, the settle and microtask
// scopes per process kind, and the main-process engine locker.
#include "common/script_promise_base.h"

#include <optional>
#include <string>

#include "common/optional_engine_locker.h"
#include "common/process_aware_microtasks_scope.h"
#include "common/process_kind.h"
#include "common/promise_settle_scope.h"
#include "common/test/node_test_environment.h"
#include "engine/base/bind.h"
#include "engine/base/location.h"
#include "engine/base/named_threads.h"
#include "engine/base/test/task_environment.h"
#include "engine/base/thread_pool.h"
#include "engine/base/waitable_event.h"
#include "gtest/gtest.h"

namespace vornelle {
namespace {

class ScriptPromiseTest : public test::NodeTest {
 protected:
  void SetUp() override {
    test::NodeTest::SetUp();
    // The test's thread plays the main process's UI thread.
    if (!engine::GetTaskRunnerForRole(engine::ThreadRole::kUI)) {
      ui_role_.emplace(engine::ThreadRole::kUI,
                       task_environment_.GetMainThreadTaskRunner());
    }
  }
  void TearDown() override {
    ui_role_.reset();
    test::NodeTest::TearDown();
  }

  // A new promise, also put on the global object as |name|, with its settlement
  // recorded in globalThis.outcome as "resolved:<value>" or
  // "rejected:<name>:<message>".
  ScriptPromiseBase NewWatchedPromise() {
    v8::HandleScope scope(isolate());
    ScriptPromiseBase promise(isolate());
    node_env().SetGlobal("promise", promise.GetHandle());
    Run("globalThis.outcome = 'pending';"
        "promise.then((v) => { outcome = 'resolved:' + v; },"
        "             (e) => { outcome = 'rejected:' + e.constructor.name + "
        "':' +"
        "                      e.message; });");
    return promise;
  }

  // The recorded outcome. In the main process reactions run at the next
  // microtask checkpoint, which a script returning to native code performs: one
  // runs first.
  std::string Outcome() {
    Run("undefined");
    return RunToString("outcome");
  }

  // A global's text, read without running script (so without a microtask
  // checkpoint).
  std::string ReadGlobal(const char* name) {
    v8::HandleScope scope(isolate());
    v8::Local<v8::Value> value =
        context()->Global()->Get(context(), Str(name)).ToLocalChecked();
    v8::String::Utf8Value text(isolate(), value);
    return std::string(*text, text.length());
  }

  v8::Promise::PromiseState StateOf(const char* global) {
    v8::HandleScope scope(isolate());
    return Run(global).As<v8::Promise>()->State();
  }

  engine::test::TaskEnvironment task_environment_;
  std::optional<engine::ScopedThreadRole> ui_role_;
};

TEST_F(ScriptPromiseTest, VoidPromiseFromAPoolThreadSettlesOnTheUiThread) {
  ScriptPromiseBase promise = NewWatchedPromise();
  engine::WaitableEvent handed_over;
  engine::ThreadPool::PostTask(
      FROM_HERE, {},
      engine::BindOnce(
          [](ScriptPromiseBase promise, engine::WaitableEvent* handed_over) {
            ResolveVoidPromise(std::move(promise));
            handed_over->Signal();
          },
          std::move(promise), &handed_over));
  handed_over.Wait();
  // The pool thread only posted the settlement.
  EXPECT_EQ(StateOf("promise"), v8::Promise::kPending);
  EXPECT_EQ(Outcome(), "pending");

  task_environment_.RunUntilIdle();
  EXPECT_EQ(StateOf("promise"), v8::Promise::kFulfilled);
  EXPECT_EQ(Outcome(), "resolved:undefined");
}

TEST_F(ScriptPromiseTest, VoidPromiseOnTheUiThreadSettlesAtOnce) {
  EXPECT_FALSE(ScriptPromiseBase::GetSettleTaskRunner());
  ResolveVoidPromise(NewWatchedPromise());
  EXPECT_EQ(StateOf("promise"), v8::Promise::kFulfilled);
  EXPECT_EQ(Outcome(), "resolved:undefined");

  // Off the UI thread of the main process the settlement goes to the UI thread.
  engine::WaitableEvent done;
  bool got_ui_runner = false;
  engine::ThreadPool::PostTask(
      FROM_HERE, {},
      engine::BindOnce(
          [](bool* got, engine::WaitableEvent* done) {
            *got = ScriptPromiseBase::GetSettleTaskRunner() ==
                   engine::GetTaskRunnerForRole(engine::ThreadRole::kUI);
            done->Signal();
          },
          &got_ui_runner, &done));
  done.Wait();
  EXPECT_TRUE(got_ui_runner);
}

TEST_F(ScriptPromiseTest, SettleOperations) {
  {
    ScriptPromiseBase promise = NewWatchedPromise();
    EXPECT_TRUE(
        promise.RejectWithErrorMessage("it failed \xc3\xa9").FromMaybe(false));
    EXPECT_EQ(Outcome(), "rejected:Error:it failed \xc3\xa9");
    // A second settlement changes nothing.
    promise.ResolveWithUndefined();
    EXPECT_EQ(Outcome(), "rejected:Error:it failed \xc3\xa9");
  }
  {
    ScriptPromiseBase promise = NewWatchedPromise();
    v8::HandleScope scope(isolate());
    EXPECT_TRUE(
        promise.RejectWithValue(Run("new RangeError('r')")).FromMaybe(false));
    EXPECT_EQ(Outcome(), "rejected:RangeError:r");
  }
  {
    // A moved-from promise holds nothing and settles nothing.
    ScriptPromiseBase promise = NewWatchedPromise();
    ScriptPromiseBase taken = std::move(promise);
    // The moved-from state is what this case checks.
    // NOLINTNEXTLINE(bugprone-use-after-move)
    EXPECT_EQ(promise.isolate(), nullptr);
    EXPECT_TRUE(promise.GetResolver().IsEmpty());
    EXPECT_TRUE(promise.GetContext().IsEmpty());
    EXPECT_TRUE(promise.ResolveWithUndefined().IsNothing());
    EXPECT_TRUE(promise.RejectWithErrorMessage("x").IsNothing());
    EXPECT_EQ(Outcome(), "pending");
    ScriptPromiseBase assigned(isolate());
    assigned = std::move(taken);
    assigned.ResolveWithUndefined();
    EXPECT_EQ(Outcome(), "resolved:undefined");
  }
  {
    v8::HandleScope scope(isolate());
    node_env().SetGlobal("resolved", CreateResolvedPromise(isolate()));
    EXPECT_EQ(StateOf("resolved"), v8::Promise::kFulfilled);
    Run("globalThis.seen = 'no'; resolved.then((v) => { seen = typeof v; });");
    EXPECT_EQ(RunToString("seen"), "undefined");
  }
}

TEST_F(ScriptPromiseTest, TypedResolutionInsideASettleScope) {
  ScriptPromiseBase promise = NewWatchedPromise();
  {
    PromiseSettleScope scope(promise);
    EXPECT_TRUE(promise.GetResolver()
                    ->Resolve(scope.context(), v8::Number::New(isolate(), 7))
                    .FromMaybe(false));
  }
  EXPECT_EQ(Outcome(), "resolved:7");
}

// Microtasks by process kind, under the engine's scoped policy as in a
// renderer.
class MicrotasksScopeTest : public ScriptPromiseTest {
 protected:
  void SetUp() override {
    ScriptPromiseTest::SetUp();
    isolate()->SetMicrotasksPolicy(v8::MicrotasksPolicy::kScoped);
    Run("globalThis.ran = 0;");
  }
  void TearDown() override {
    isolate()->SetMicrotasksPolicy(v8::MicrotasksPolicy::kExplicit);
    ScriptPromiseTest::TearDown();
  }

  // Queues a microtask that counts in globalThis.ran.
  void QueueMicrotask() {
    v8::HandleScope scope(isolate());
    isolate()->EnqueueMicrotask(Run("() => { ran++; }").As<v8::Function>());
  }
  int Ran() {
    v8::HandleScope scope(isolate());
    v8::Local<v8::Value> ran =
        context()->Global()->Get(context(), Str("ran")).ToLocalChecked();
    return ran->Int32Value(context()).FromJust();
  }
};

TEST_F(MicrotasksScopeTest, RendererRunsMicrotasksWhenTheOutermostScopeCloses) {
  ScopedProcessTypeForTesting renderer("renderer");
  {
    ProcessAwareMicrotasksScope outer(context(), true,
                                      v8::MicrotasksScope::kRunMicrotasks);
    QueueMicrotask();
    {
      ProcessAwareMicrotasksScope inner(context(), true,
                                        v8::MicrotasksScope::kRunMicrotasks);
    }
    EXPECT_EQ(Ran(), 0);
  }
  EXPECT_EQ(Ran(), 1);

  QueueMicrotask();
  {
    ProcessAwareMicrotasksScope scope(context(), false,
                                      v8::MicrotasksScope::kDoNotRunMicrotasks);
  }
  EXPECT_EQ(Ran(), 1);
  isolate()->PerformMicrotaskCheckpoint();
  EXPECT_EQ(Ran(), 2);

  // A settled promise's reactions run when its settle scope closes.
  ScriptPromiseBase promise = NewWatchedPromise();
  promise.ResolveWithUndefined();
  EXPECT_EQ(ReadGlobal("outcome"), "resolved:undefined");

  OptionalEngineLocker locker(isolate());
  EXPECT_FALSE(locker.is_locked());
}

TEST_F(MicrotasksScopeTest, MainProcessRunsACheckpointOnlyWhenNotSkipped) {
  ASSERT_TRUE(IsBrowserProcess());
  // Node's own policy in the main process.
  isolate()->SetMicrotasksPolicy(v8::MicrotasksPolicy::kExplicit);
  QueueMicrotask();
  {
    ProcessAwareMicrotasksScope dispatcher(context(), true,
                                           v8::MicrotasksScope::kRunMicrotasks);
  }
  EXPECT_EQ(Ran(), 0);
  {
    ProcessAwareMicrotasksScope settling(context(), false,
                                         v8::MicrotasksScope::kRunMicrotasks);
    EXPECT_EQ(Ran(), 1);
  }
  OptionalEngineLocker locker(isolate());
  EXPECT_TRUE(locker.is_locked());

  // Settling runs the checkpoint before it settles: the new reactions wait for
  // the next one.
  ScriptPromiseBase promise = NewWatchedPromise();
  promise.ResolveWithUndefined();
  EXPECT_EQ(ReadGlobal("outcome"), "pending");
  EXPECT_EQ(Outcome(), "resolved:undefined");
}

}  // namespace
}  // namespace vornelle

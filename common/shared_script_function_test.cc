// Tests of shared script functions: counting, and release off the UI thread
// handed to it.
#include "common/shared_script_function.h"

#include <thread>
#include <utility>

#include "common/test/node_test_environment.h"
#include "engine/base/named_threads.h"
#include "engine/base/test/task_environment.h"
#include "gtest/gtest.h"

namespace vornelle {
namespace {

// Tells when a script function has been collected.
struct CollectionWatch {
  v8::Global<v8::Function> handle;
  bool collected = false;

  void Watch(v8::Isolate* isolate, v8::Local<v8::Function> function) {
    handle.Reset(isolate, function);
    // The handle is made weak so that watching does not itself keep the function alive. The
    // callback receives this address, so a watch must not move once Watch has run.
    handle.SetWeak(
        this,
        [](const v8::WeakCallbackInfo<CollectionWatch>& info) {
          // V8 requires a weak callback to reset its handle before it returns.
          info.GetParameter()->handle.Reset();
          info.GetParameter()->collected = true;
        },
        v8::WeakCallbackType::kParameter);
  }
};

class SharedScriptFunctionTest : public test::NodeTest {
 protected:
  SharedScriptFunction MakeWatchedFunction(CollectionWatch* watch) {
    // The local handle ends with this scope; left open, it would keep the function from being
    // collected.
    v8::HandleScope scope(isolate());
    v8::Local<v8::Function> function = Run("(() => 42)").As<v8::Function>();
    watch->Watch(isolate(), function);
    return SharedScriptFunction::Create(isolate(), function);
  }

  engine::test::TaskEnvironment task_environment_;
};

TEST_F(SharedScriptFunctionTest, CopiesShareTheFunctionUntilTheLastIsReleased) {
  engine::ScopedThreadRole ui(engine::ThreadRole::kUI,
                              task_environment_.GetMainThreadTaskRunner());
  CollectionWatch watch;
  SharedScriptFunction first = MakeWatchedFunction(&watch);
  // The two copies bring the count to 3. The releases below take it to 2 and then 1, and the
  // assignment to third takes it to 0.
  SharedScriptFunction second = first.Copy();
  SharedScriptFunction third = second;
  first.Release();
  EXPECT_FALSE(first.IsAlive());
  EXPECT_TRUE(second.IsAlive());
  {
    // NewHandle's local must be gone before the collections below, or it would root the function.
    v8::HandleScope scope(isolate());
    v8::Local<v8::Value> result =
        third.NewHandle(isolate())
            ->Call(context(), v8::Undefined(isolate()), 0, nullptr)
            .ToLocalChecked();
    EXPECT_EQ(result->Int32Value(context()).FromJust(), 42);
  }
  second.Release();
  node_env().CollectGarbage();
  EXPECT_FALSE(watch.collected);
  third = SharedScriptFunction();  // The last handle, on the UI thread: reset
                                   // at once.
  node_env().CollectGarbage();
  EXPECT_TRUE(watch.collected);
}

TEST_F(SharedScriptFunctionTest, LastReleaseOffTheUiThreadResetsOnTheUiThread) {
  engine::ScopedThreadRole ui(engine::ThreadRole::kUI,
                              task_environment_.GetMainThreadTaskRunner());
  CollectionWatch watch;
  SharedScriptFunction shared = MakeWatchedFunction(&watch);
  // The move leaves shared empty, so the thread holds the only reference and its Release takes the
  // count from 1 to 0.
  std::thread([handle = std::move(shared)]() mutable {
    handle.Release();
  }).join();
  // The main thread has not run its tasks yet, so DeleteRecord is still queued and the strong
  // handle still holds the function.
  node_env().CollectGarbage();
  EXPECT_FALSE(watch.collected)
      << "the pool thread must not have reset the handle";
  task_environment_.RunUntilIdle();
  node_env().CollectGarbage();
  EXPECT_TRUE(watch.collected);
}

}  // namespace
}  // namespace vornelle

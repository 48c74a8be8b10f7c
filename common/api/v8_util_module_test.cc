// Tests of the V8 utilities module, from script.
#include "common/api/v8_util_module.h"

#include <string>

#include "common/test/node_test_environment.h"
#include "engine/base/bind.h"
#include "engine/base/location.h"
#include "engine/base/single_thread_task_runner.h"
#include "engine/base/test/task_environment.h"
#include "gtest/gtest.h"
#include "v8-profiler.h"

namespace vornelle {
namespace {

// The module's exports are the global `v8Util`.
class V8UtilModuleTest : public test::NodeTest {
 protected:
  void SetUp() override {
    test::NodeTest::SetUp();
    v8::Local<v8::Object> exports = v8::Object::New(isolate());
    InitializeV8UtilModule(exports, v8::Undefined(isolate()), context(),
                           nullptr);
    node_env().SetGlobal("v8Util", exports);
  }
};

TEST_F(V8UtilModuleTest, MembersInOrder) {
  EXPECT_EQ(RunToString("Object.keys(v8Util).join()"),
            "getHiddenValue,setHiddenValue,getObjectHash,takeHeapSnapshot,"
            "requestGarbageCollectionForTesting,triggerFatalErrorForTesting,"
            "runUntilIdle");
}

TEST_F(V8UtilModuleTest, HiddenValuesAreInvisibleToScript) {
  EXPECT_EQ(RunToString(R"js(
    const target = { visible: 1 };
    const stored = { deep: [1, 2] };
    v8Util.setHiddenValue(target, 'secret', stored);
    const seen = [
      v8Util.getHiddenValue(target, 'secret') === stored,
      Object.keys(target).join('|'),
      Reflect.ownKeys(target).length,
      JSON.stringify(target),
      'secret' in target,
      target.secret === undefined,
      Object.getOwnPropertySymbols(target).length,
      String(v8Util.getHiddenValue(target, 'never stored')),
      String(v8Util.getHiddenValue({}, 'secret')),
    ];
    // Replaced, and stored falsy values read back as they are.
    v8Util.setHiddenValue(target, 'secret', 0);
    seen.push(v8Util.getHiddenValue(target, 'secret'));
    v8Util.setHiddenValue(target, 'other', undefined);
    seen.push(String(v8Util.getHiddenValue(target, 'other')));
    seen.join();
  )js"),
            "true,visible,1,{\"visible\":1},false,true,0,undefined,undefined,"
            "0,undefined");
}

TEST_F(V8UtilModuleTest, SameKeyInAnotherContextReadsTheSameValue) {
  // Hidden keys are per isolate: a second context sees what the first stored.
  Run("globalThis.shared = {}; v8Util.setHiddenValue(shared, 'k', 'from "
      "main')");
  EXPECT_EQ(RunToString("require('vm').runInNewContext("
                        "'getter(object, \"k\")',"
                        " { getter: v8Util.getHiddenValue, object: shared })"),
            "from main");
}

TEST_F(V8UtilModuleTest, IdentityHashIsStableAndPerObject) {
  EXPECT_EQ(RunToString(R"js(
    const a = {}, b = {};
    const first = v8Util.getObjectHash(a);
    globalThis.junk = Array.from({ length: 10000 }, (_, i) => ({ i }));
    v8Util.requestGarbageCollectionForTesting();
    [Number.isInteger(first), first === v8Util.getObjectHash(a),
     first !== v8Util.getObjectHash(b),
     v8Util.getObjectHash(function() {}) !== 0].join();
  )js"),
            "true,true,true,true");
}

TEST_F(V8UtilModuleTest, BadArgumentsThrowTypeErrors) {
  for (const char* script : {
           "v8Util.getHiddenValue(1, 'k')",
           "v8Util.getHiddenValue({}, 2)",
           "v8Util.getHiddenValue({})",
           "v8Util.setHiddenValue({}, 'k')",
           "v8Util.setHiddenValue('s', 'k', 1)",
           "v8Util.getObjectHash(null)",
           "v8Util.getObjectHash()",
       }) {
    SCOPED_TRACE(script);
    EXPECT_EQ(RunExpectingException(script).rfind("TypeError: ", 0), 0u);
  }
}

TEST_F(V8UtilModuleTest, SnapshotIsKeptAndGarbageIsCollected) {
  v8::HeapProfiler* profiler = isolate()->GetHeapProfiler();
  const int snapshots = profiler->GetSnapshotCount();
  EXPECT_EQ(RunToString("String(v8Util.takeHeapSnapshot())"), "undefined");
  EXPECT_EQ(profiler->GetSnapshotCount(), snapshots + 1);
  profiler->DeleteAllHeapSnapshots();

  // The collection needs no engine flag and frees what script dropped.
  Run("globalThis.registry = new FinalizationRegistry(() => { collected = "
      "true; });"
      "globalThis.collected = false;"
      "(() => { registry.register({ big: new Array(1000).fill(1) }, 0); })();");
  Run("v8Util.requestGarbageCollectionForTesting()");
  node_env().SpinLoop();
  EXPECT_EQ(RunToString("String(collected)"), "true");
}

TEST_F(V8UtilModuleTest, RunUntilIdleRunsThisThreadsTasks) {
  // Without a task loop on the thread there is nothing to run.
  EXPECT_EQ(RunToString("String(v8Util.runUntilIdle())"), "undefined");
  engine::test::TaskEnvironment tasks;
  int ran = 0;
  engine::SingleThreadTaskRunner::GetCurrentDefault()->PostTask(
      FROM_HERE, engine::BindOnce([](int* ran) { ++*ran; }, &ran));
  Run("v8Util.runUntilIdle()");
  EXPECT_EQ(ran, 1);
}

using V8UtilModuleDeathTest = V8UtilModuleTest;

TEST_F(V8UtilModuleDeathTest, FatalErrorEndsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(Run("v8Util.triggerFatalErrorForTesting()"),
               "Circular extension dependency");
}

}  // namespace
}  // namespace vornelle

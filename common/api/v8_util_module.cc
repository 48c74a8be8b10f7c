// The V8 utilities module's seven functions.
#include "common/api/v8_util_module.h"

#include <memory>
#include <string>

#include "common/api/module_function.h"
#include "engine/base/run_loop.h"
#include "engine/base/single_thread_task_runner.h"
#include "v8-profiler.h"

namespace vornelle {

namespace {

constexpr char kGetHiddenValueName[] = "getHiddenValue";
constexpr char kSetHiddenValueName[] = "setHiddenValue";
constexpr char kGetObjectHashName[] = "getObjectHash";
constexpr char kTakeHeapSnapshotName[] = "takeHeapSnapshot";
constexpr char kRequestGarbageCollectionName[] =
    "requestGarbageCollectionForTesting";
constexpr char kTriggerFatalErrorName[] = "triggerFatalErrorForTesting";
constexpr char kRunUntilIdleName[] = "runUntilIdle";
static_assert(sizeof(kGetHiddenValueName) - 1 == 14 &&
              sizeof(kSetHiddenValueName) - 1 == 14 &&
              sizeof(kGetObjectHashName) - 1 == 13 &&
              sizeof(kTakeHeapSnapshotName) - 1 == 16 &&
              sizeof(kRequestGarbageCollectionName) - 1 == 34 &&
              sizeof(kTriggerFatalErrorName) - 1 == 27 &&
              sizeof(kRunUntilIdleName) - 1 == 12);

// The two extensions of the fatal-error request depend on each other, so the
// engine cannot install either.
constexpr char kFatalExtensionA[] = "vornelle/fatal-a";
constexpr char kFatalExtensionB[] = "vornelle/fatal-b";
constexpr char kFatalExtensionSource[] = "0;";

v8::Local<v8::Private> HiddenKey(v8::Isolate* isolate, const std::string& key) {
  v8::Local<v8::String> name;
  if (!engine::StringToScript(isolate, key).ToLocal(&name))
    name = v8::String::Empty(isolate);
  return v8::Private::ForApi(isolate, name);
}

v8::Local<v8::Value> ReadHiddenValue(v8::Isolate* isolate,
                                     v8::Local<v8::Object> object,
                                     const std::string& key) {
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  v8::Local<v8::Private> hidden = HiddenKey(isolate, key);
  v8::Local<v8::Value> value;
  if (object->HasPrivate(context, hidden).FromMaybe(false) &&
      object->GetPrivate(context, hidden).ToLocal(&value)) {
    return value;
  }
  return v8::Undefined(isolate);
}

void StoreHiddenValue(v8::Isolate* isolate,
                      v8::Local<v8::Object> object,
                      const std::string& key,
                      v8::Local<v8::Value> value) {
  if (value.IsEmpty())
    return;
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  (void)object->SetPrivate(context, HiddenKey(isolate, key), value);
}

int32_t ReadIdentityHash(v8::Local<v8::Object> object) {
  return object->GetIdentityHash();
}

void RecordHeapSnapshot(v8::Isolate* isolate) {
  // The snapshot stays with the profiler (nothing is written).
  isolate->GetHeapProfiler()->TakeHeapSnapshot();
}

void ForceFullGcForTesting(v8::Isolate* isolate) {
  // A full, compacting collection that needs no engine flag (the testing
  // collection request stops the process unless the engine runs with
  // --expose-gc).
  isolate->LowMemoryNotification();
}

[[noreturn]] void RaiseEngineFatalError(v8::Isolate* isolate) {
  static const char* kDependsOnB[] = {kFatalExtensionB};
  static const char* kDependsOnA[] = {kFatalExtensionA};
  v8::RegisterExtension(std::make_unique<v8::Extension>(
      kFatalExtensionA, kFatalExtensionSource, 1, kDependsOnB));
  v8::RegisterExtension(std::make_unique<v8::Extension>(
      kFatalExtensionB, kFatalExtensionSource, 1, kDependsOnA));
  const char* requested[] = {kFatalExtensionA};
  v8::ExtensionConfiguration configuration(1, requested);
  // Installing the circular extensions goes to the engine's fatal-error
  // handler, which ends the process.
  (void)v8::Context::New(isolate, &configuration);
  // Should the engine ever return, the request still ends the process.
  abort();
}

void DrainTaskLoopUntilIdle() {
  // A thread without a task loop (an isolate driven by hand) has nothing to
  // run.
  if (!engine::SingleThreadTaskRunner::HasCurrentDefault())
    return;
  engine::RunLoop run_loop;
  run_loop.RunUntilIdle();
}

}  // namespace

void InitializeV8UtilModule(v8::Local<v8::Object> exports,
                            v8::Local<v8::Value> module,
                            v8::Local<v8::Context> context,
                            void* priv) {
  v8::HandleScope scope(context->GetIsolate());
  SetModuleFunction(context, exports, kGetHiddenValueName, &ReadHiddenValue);
  SetModuleFunction(context, exports, kSetHiddenValueName, &StoreHiddenValue);
  SetModuleFunction(context, exports, kGetObjectHashName, &ReadIdentityHash);
  SetModuleFunction(context, exports, kTakeHeapSnapshotName,
                    &RecordHeapSnapshot);
  SetModuleFunction(context, exports, kRequestGarbageCollectionName,
                    &ForceFullGcForTesting);
  SetModuleFunction(context, exports, kTriggerFatalErrorName,
                    &RaiseEngineFatalError);
  SetModuleFunction(context, exports, kRunUntilIdleName,
                    &DrainTaskLoopUntilIdle);
}

}  // namespace vornelle

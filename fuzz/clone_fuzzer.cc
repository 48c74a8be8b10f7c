// Feeds arbitrary bytes to the structured-clone deserialiser, native-image host
// objects included (with stand-in image hooks that accept any representations).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <node.h>
#include <v8.h>

#include "common/native_image_clone_hooks.h"
#include "common/structured_clone.h"
#include "engine/content/common/structured_clone_message.h"

namespace {

class AcceptingImageHooks : public vornelle::NativeImageCloneHooks {
 public:
  bool GetImageRepresentations(
      v8::Isolate*,
      v8::Local<v8::Object>,
      std::vector<vornelle::ClonedImageRepresentation>*) override {
    return false;
  }
  v8::MaybeLocal<v8::Object> CreateImage(
      v8::Isolate* isolate,
      std::vector<vornelle::ClonedImageRepresentation> representations)
      override {
    return v8::Object::New(isolate);
  }
};

// One isolate and context for the whole run; never torn down (the fuzzer exits
// the process).
struct FuzzEnvironment {
  FuzzEnvironment() {
    auto result = node::InitializeOncePerProcess(
        // A small heap: the collector then runs before the process reaches the
        // fuzzer's memory limit (every input leaves its values behind as
        // garbage).
        {"clone_fuzzer", "--max-old-space-size=256", "--max-semi-space-size=4"},
        {node::ProcessInitializationFlags::kNoStdioInitialization,
         node::ProcessInitializationFlags::kNoDefaultSignalHandling,
         node::ProcessInitializationFlags::kDisableNodeOptionsEnv,
         node::ProcessInitializationFlags::kNoAdjustResourceLimits,
         node::ProcessInitializationFlags::kNoPrintHelpOrVersionOutput});
    initialization = std::move(result);
    std::vector<std::string> errors;
    setup = node::CommonEnvironmentSetup::Create(
        initialization->platform(), &errors,
        std::vector<std::string>{"clone_fuzzer"}, std::vector<std::string>{},
        static_cast<node::EnvironmentFlags::Flags>(
            node::EnvironmentFlags::kOwnsProcessState |
            node::EnvironmentFlags::kNoCreateInspector));
    isolate = setup->isolate();
    locker.emplace(isolate);
    isolate_scope.emplace(isolate);
    vornelle::SetNativeImageCloneHooks(&hooks);
  }

  std::unique_ptr<node::InitializationResult> initialization;
  std::unique_ptr<node::CommonEnvironmentSetup> setup;
  v8::Isolate* isolate = nullptr;
  std::optional<v8::Locker> locker;
  std::optional<v8::Isolate::Scope> isolate_scope;
  AcceptingImageHooks hooks;
  uint64_t inputs = 0;
};

FuzzEnvironment* g_environment = nullptr;

}  // namespace

// libnode is not built with the sanitizers: what it allocates for the life of
// the process (its built-in sources among it) is not ours to report. Same list
// as scripts/lsan.supp.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libnode.so\nleak:libv8.so\nleak:libuv.so\nleak:libicu\n";
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  g_environment = new FuzzEnvironment();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!g_environment) {
    g_environment =
        new FuzzEnvironment();  // the replay main does not call the initialiser
  }
  FuzzEnvironment* environment = g_environment;
  v8::Isolate* isolate = environment->isolate;
  v8::HandleScope handle_scope(isolate);
  v8::Context::Scope context_scope(environment->setup->context());
  v8::TryCatch try_catch(isolate);
  v8::Local<v8::Value> value =
      vornelle::DeserializeScriptValue(isolate, data, size);
  // A value that read must also write again (outside bytes never reach a CHECK
  // on either road).
  if (!value.IsEmpty()) {
    engine::StructuredCloneMessage message;
    vornelle::SerializeScriptValue(isolate, value, &message);
  }
  // Nothing else runs the platform's tasks for this isolate; without them the
  // collector's incremental work never finishes and the heap only grows.
  if (++environment->inputs % 64 == 0) {
    environment->initialization->platform()->DrainTasks(isolate);
  }
  return 0;
}

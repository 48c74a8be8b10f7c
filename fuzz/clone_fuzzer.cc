// Feeds arbitrary bytes to the structured-clone deserialiser, native-image host
// objects included (with stand-in image hooks that accept any representations),
// and again as a port message's value with two stand-in ports.
// What a message makes the deserialiser allocate stays within a bound of its
// size; a value that reads writes into a message the checker finds well formed
// and, within the element budget, that reads back into a value writing the
// same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <node.h>
#include <uv.h>
#include <v8.h>

#include "common/clone_wire_check.h"
#include "common/js_environment.h"
#include "common/native_image_clone_hooks.h"
#include "common/structured_clone.h"
#include "engine/base/check.h"
#include "engine/base/logging.h"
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

// One isolate and context for the whole run, torn down at exit: the
// platform's worker threads may still be running a task of the isolate, and
// must be joined before the libraries' static destructors run under them. The isolate is made as the main process makes its own
// (JsEnvironment): the same script flags and the heap limit the engine derives
// from the machine's memory, so a message that makes the deserialiser allocate
// without bound ends in the engine's fatal out-of-memory error, a crash the
// fuzzer reports.
struct FuzzEnvironment {
  FuzzEnvironment() {
    engine::SetMinLogLevel(engine::LOG_FATAL);  // every refusal is logged
    initialization = node::InitializeOncePerProcess(
        {"clone_fuzzer"},
        {node::ProcessInitializationFlags::kNoStdioInitialization,
         node::ProcessInitializationFlags::kNoDefaultSignalHandling,
         node::ProcessInitializationFlags::kDisableNodeOptionsEnv,
         node::ProcessInitializationFlags::kNoAdjustResourceLimits,
         node::ProcessInitializationFlags::kNoPrintHelpOrVersionOutput});
    const std::string flags = vornelle::JsEnvironment::kFixedScriptFlags;
    v8::V8::SetFlagsFromString(flags.c_str(), flags.size());
    allocator = node::ArrayBufferAllocator::Create();
    isolate = v8::Isolate::Allocate();
    initialization->platform()->RegisterIsolate(isolate, uv_default_loop());
    v8::Isolate::CreateParams params;
    params.constraints.ConfigureDefaults(uv_get_total_memory(), 0);
    params.array_buffer_allocator = allocator.get();
    v8::Isolate::Initialize(isolate, params);
    node::SetIsolateUpForNode(isolate);
    locker.emplace(isolate);
    isolate_scope.emplace(isolate);
    v8::HandleScope handle_scope(isolate);
    context.Reset(isolate, node::NewContext(isolate));
    vornelle::SetNativeImageCloneHooks(&hooks);
  }

  ~FuzzEnvironment() {
    vornelle::SetNativeImageCloneHooks(nullptr);
    context.Reset();
    isolate_scope.reset();
    initialization->platform()->UnregisterIsolate(isolate);
    locker.reset();
    isolate->Dispose();
    node::TearDownOncePerProcess();
  }

  size_t UsedHeapSize() {
    v8::HeapStatistics statistics;
    isolate->GetHeapStatistics(&statistics);
    return statistics.used_heap_size();
  }

  std::unique_ptr<node::InitializationResult> initialization;
  std::unique_ptr<node::ArrayBufferAllocator> allocator;
  v8::Isolate* isolate = nullptr;
  std::optional<v8::Locker> locker;
  std::optional<v8::Isolate::Scope> isolate_scope;
  v8::Global<v8::Context> context;
  AcceptingImageHooks hooks;
  uint64_t inputs = 0;
};

// What one message may make the deserialiser allocate on the script heap: the
// checker's element budget costs 8 bytes an element, and no tag makes more
// than a few dozen bytes of objects of one byte.
size_t HeapGrowthBound(size_t message_size) {
  return (size_t{64} << 20) + 256 * message_size;
}

std::vector<uint8_t> Serialize(v8::Isolate* isolate,
                               v8::Local<v8::Value> value,
                               bool* written) {
  engine::StructuredCloneMessage message;
  v8::TryCatch try_catch(isolate);
  *written = vornelle::SerializeScriptValue(isolate, value, &message);
  return std::vector<uint8_t>(message.data(), message.data() + message.size());
}

// A value that read writes again (unless it is nested too deep for the
// serialiser's stack) into a message the checker finds well formed. Unless that
// message holds an array declared far longer than its elements, which only the
// element budget refuses, it reads back into a value that writes the same
// bytes.
void CheckRewrite(v8::Isolate* isolate, v8::Local<v8::Value> value) {
  bool written = false;
  std::vector<uint8_t> first = Serialize(isolate, value, &written);
  if (!written) {
    return;
  }
  std::string reason;
  const vornelle::CloneWireVerdict verdict =
      vornelle::CheckCloneWire(first.data(), first.size(), &reason);
  CHECK(verdict != vornelle::CloneWireVerdict::kMalformed) << reason;
  if (verdict == vornelle::CloneWireVerdict::kOverElementBudget) {
    return;
  }
  v8::Local<v8::Value> copy =
      vornelle::DeserializeScriptValue(isolate, first.data(), first.size());
  CHECK(!copy.IsEmpty());
  std::vector<uint8_t> second = Serialize(isolate, copy, &written);
  CHECK(written);
  CHECK(first == second);
}

FuzzEnvironment* g_environment = nullptr;

}  // namespace

// libnode is not built with the sanitizers: what it allocates for the life of
// the process (its built-in sources among it) is not ours to report. Same list
// as scripts/lsan.supp.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libnode.so\nleak:libv8.so\nleak:libuv.so\nleak:libicu\n";
}

void TearDownEnvironment() {
  delete g_environment;
  g_environment = nullptr;
}

FuzzEnvironment* GetEnvironment() {
  if (!g_environment) {
    g_environment = new FuzzEnvironment();
    // Registered after the libraries' own static objects were made, so it
    // runs before their destructors.
    std::atexit(&TearDownEnvironment);
  }
  return g_environment;
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  GetEnvironment();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The replay main does not call the initialiser.
  FuzzEnvironment* environment = GetEnvironment();
  v8::Isolate* isolate = environment->isolate;
  v8::HandleScope handle_scope(isolate);
  v8::Context::Scope context_scope(environment->context.Get(isolate));
  v8::TryCatch try_catch(isolate);
  const size_t heap_before = environment->UsedHeapSize();
  v8::Local<v8::Value> value =
      vornelle::DeserializeScriptValue(isolate, data, size);
  const size_t heap_after = environment->UsedHeapSize();
  CHECK(heap_after < heap_before ||
        heap_after - heap_before <= HeapGrowthBound(size))
      << size << " bytes grew the heap by " << heap_after - heap_before;
  CHECK(!try_catch.HasCaught());

  if (!value.IsEmpty()) {
    CheckRewrite(isolate, value);
  }
  // The same bytes as a port message's value with two ports: a port host
  // object names one of them or makes the bytes invalid; nothing is left
  // thrown either way.
  {
    const std::vector<v8::Local<v8::Object>> ports = {v8::Object::New(isolate),
                                                      v8::Object::New(isolate)};
    v8::Local<v8::Value> with_ports =
        vornelle::DeserializeScriptValueWithPorts(isolate, data, size, ports);
    CHECK(!try_catch.HasCaught());
    if (!value.IsEmpty())
      CHECK(!with_ports.IsEmpty()) << "ports made readable bytes unreadable";
  }
  // Nothing else runs the platform's tasks for this isolate; without them the
  // collector's incremental work never finishes and the heap only grows.
  if (++environment->inputs % 64 == 0) {
    environment->initialization->platform()->DrainTasks(isolate);
  }
  return 0;
}

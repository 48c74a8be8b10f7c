// The process's script environment.
#include "common/js_environment.h"

#include <uv.h>

#include <atomic>
#include <string>
#include <thread>

#include "common/at_exit_cleanup_base.h"
#include "common/microtasks_runner.h"
#include "common/node_options.h"
#include "common/saved_process_arguments.h"
#include "engine/base/check.h"
#include "engine/base/current_thread.h"
#include "engine/base/process_wide.h"
#include "engine/binding/binding_per_isolate_data.h"
#include "engine/binding/microtask_runner_marks.h"
#include "node.h"
#include "v8-profiler.h"

namespace vornelle {

namespace {

// The isolate of the process's one JsEnvironment.
engine::RegisteredInstance<v8::Isolate> g_isolate;

// The engine's switch whose value is appended to kFixedScriptFlags.
constexpr char kJsFlagsSwitch[] = "js-flags";

}  // namespace

// Pins two defaults the runtime relies on whatever V8 was built with: the
// 984 KB script stack that fits the stacks of the engine's threads, and lazy
// compilation of eval'd code. 29 characters, ending in a space so that the
// switch's flags can follow.
static_assert(sizeof(JsEnvironment::kFixedScriptFlags) - 1 == 29);

JsEnvironment::JsEnvironment(uv_loop_s* event_loop, bool setup_wasm_streaming) {
  v8::Isolate* isolate = Initialize(event_loop, setup_wasm_streaming);

  v8::Isolate::CreateParams params;
  params.constraints.ConfigureDefaults(uv_get_total_memory(), 0);
  max_young_generation_size_ =
      params.constraints.max_young_generation_size_in_bytes();
  allocator_ = node::ArrayBufferAllocator::Create();
  params.array_buffer_allocator = allocator_.get();
  v8::Isolate::Initialize(isolate, params);
  isolate_ = isolate;
  binding_data_ = engine::BindingPerIsolateData::Create(isolate_);

  locker_ = std::make_unique<v8::Locker>(isolate_);
  isolate_->Enter();

  // Every owner sets the isolate up for Node with detailed source positions
  // (NodeIntegration for the main and utility processes, run-as-Node mode).
  // Asked for only then, V8 would walk the heap and compile again every
  // function the first context's scripts compiled, to collect them; asked for
  // before that context exists, they are recorded as the functions compile.
  v8::CpuProfiler::UseDetailedSourcePositionsForProfiling(isolate_);

  v8::HandleScope scope(isolate_);
  v8::Local<v8::Context> context = node::NewContext(isolate_);
  CHECK(!context.IsEmpty()) << "cannot create the first script context";
  context->Enter();
  context_.Reset(isolate_, context);
}

v8::Isolate* JsEnvironment::Initialize(uv_loop_s* event_loop,
                                       bool setup_wasm_streaming) {
  bool found = false;
  std::string flags =
      std::string(kFixedScriptFlags) +
      FindSwitchValue(GetSavedProcessArguments(), kJsFlagsSwitch, &found);
  v8::V8::SetFlagsFromString(flags.c_str(), flags.size());

  // Node 18 keeps its tracing agent private; the platform and Node's own
  // trace points share this controller, which records nothing until a
  // tracing session starts one of its own.
  tracing_controller_ = std::make_unique<v8::TracingController>();
  node::SetTracingController(tracing_controller_.get());

  int workers = NodePlatformWorkerCount(
      static_cast<int>(std::thread::hardware_concurrency()));
  platform_ = node::MultiIsolatePlatform::Create(
      workers, tracing_controller_.get(), /*page_allocator=*/nullptr);
  v8::V8::InitializePlatform(platform_.get());
  CHECK(v8::V8::Initialize()) << "V8 initialisation failed";

  v8::Isolate* isolate = v8::Isolate::Allocate();
  platform_->RegisterIsolate(isolate, event_loop);
  // Node 18 keeps its WebAssembly streaming handler private; without it
  // WebAssembly.compileStreaming is unavailable and compile() still works.
  (void)setup_wasm_streaming;

  g_isolate.Register(isolate, "JsEnvironment");
  return isolate;
}

JsEnvironment::~JsEnvironment() {
  {
    v8::HandleScope scope(isolate_);
    isolate_->GetCurrentContext()->Exit();
  }
  context_.Reset();
  isolate_->Exit();
  g_isolate.Unregister(isolate_);
  if (microtasks_runner_observing_)
    engine::CurrentThread::RemoveTaskObserver(microtasks_runner_.get());
  microtasks_runner_.reset();
  binding_data_.reset();
  platform_->UnregisterIsolate(isolate_);
  locker_.reset();
  isolate_->Dispose();
  isolate_ = nullptr;
  allocator_.reset();
  // V8 cannot start again in this process; hand everything back.
  v8::V8::Dispose();
  v8::V8::DisposePlatform();
  node::SetTracingController(nullptr);
  platform_.reset();
  tracing_controller_.reset();
}

// static
v8::Isolate* JsEnvironment::GetIsolate() {
  v8::Isolate* isolate = g_isolate.GetIfExists();
  CHECK(isolate) << "JsEnvironment::GetIsolate() without a JsEnvironment";
  return isolate;
}

v8::Local<v8::Context> JsEnvironment::context() const {
  return context_.Get(isolate_);
}

void JsEnvironment::CreateMicrotasksRunner() {
  if (microtasks_runner_observing_)
    engine::CurrentThread::RemoveTaskObserver(microtasks_runner_.get());
  microtasks_runner_ = std::make_unique<MicrotasksRunner>(isolate_);
  engine::MarkMicrotaskRunnerCreated();
  engine::CurrentThread::AddTaskObserver(microtasks_runner_.get());
  microtasks_runner_observing_ = true;
}

void JsEnvironment::DestroyMicrotasksRunner() {
  engine::MarkMicrotaskRunnerDestroyed();
  {
    v8::HandleScope scope(isolate_);
    AtExitCleanupBase::CleanupAll();
  }
  if (microtasks_runner_observing_) {
    engine::CurrentThread::RemoveTaskObserver(microtasks_runner_.get());
    microtasks_runner_observing_ = false;
  }
}

}  // namespace vornelle

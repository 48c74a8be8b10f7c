// The script engine of a process: V8 and Node's platform for the whole
// process, the process's one isolate, locked and entered on the creating
// thread, and its first context.
#ifndef COMMON_JS_ENVIRONMENT_H_
#define COMMON_JS_ENVIRONMENT_H_

#include <cstddef>
#include <memory>

#include "v8.h"

struct uv_loop_s;

namespace node {
class ArrayBufferAllocator;
class MultiIsolatePlatform;
}  // namespace node

namespace engine {
class BindingPerIsolateData;
}

namespace vornelle {

class MicrotasksRunner;

// Created by the main process's main parts, a utility process's Node service
// and run-as-Node mode, on the thread that runs scripts, which it must not
// leave: everything here happens on that thread. At most one per process at a
// time; V8 cannot be initialised again in a process after it.
class JsEnvironment {
 public:
  // `event_loop` is the libuv loop of the owner's Node integration. With
  // `setup_wasm_streaming` Node's WebAssembly streaming handler is installed.
  JsEnvironment(uv_loop_s* event_loop, bool setup_wasm_streaming);
  JsEnvironment(const JsEnvironment&) = delete;
  JsEnvironment& operator=(const JsEnvironment&) = delete;
  ~JsEnvironment();

  // The process's isolate. CHECKs that a JsEnvironment exists.
  static v8::Isolate* GetIsolate();

  // Starts running Node's ticks and the microtasks after every task of this
  // thread; call once the isolate's Node environment exists.
  void CreateMicrotasksRunner();
  // Shutdown step, before Node's environment stops: marks the runner's end,
  // deletes every tracked script object still alive (newest first) and stops
  // the runner.
  void DestroyMicrotasksRunner();

  node::MultiIsolatePlatform* platform() const { return platform_.get(); }
  size_t max_young_generation_size() const {
    return max_young_generation_size_;
  }
  v8::Isolate* isolate() const { return isolate_; }
  // The first context, entered for the life of the environment.
  v8::Local<v8::Context> context() const;

  // The fixed part of the script-engine flags (the value of the
  // --js-flags switch follows it). The build's code cache of the embedded
  // bundles (tools/js2c) is made under the same flags: V8 takes a cache only
  // from a V8 whose flags match.
  static constexpr char kFixedScriptFlags[] = "--stack-size=984 --lazy-eval ";

 private:
  v8::Isolate* Initialize(uv_loop_s* event_loop, bool setup_wasm_streaming);

  std::unique_ptr<v8::TracingController> tracing_controller_;
  std::unique_ptr<node::MultiIsolatePlatform> platform_;
  size_t max_young_generation_size_ = 0;
  std::unique_ptr<node::ArrayBufferAllocator> allocator_;
  v8::Isolate* isolate_ = nullptr;
  std::unique_ptr<v8::Locker> locker_;
  std::unique_ptr<engine::BindingPerIsolateData> binding_data_;
  v8::Global<v8::Context> context_;
  std::unique_ptr<MicrotasksRunner> microtasks_runner_;
  bool microtasks_runner_observing_ = false;
};

}  // namespace vornelle

#endif  // COMMON_JS_ENVIRONMENT_H_

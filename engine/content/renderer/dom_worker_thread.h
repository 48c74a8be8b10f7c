// A dedicated worker's thread: its own isolate and context on the page
// isolate's platform, a small global (self, postMessage, onmessage and
// message listeners, close, importScripts, timers, console, location) and
// a libuv loop that runs its messages, timers and the platform's tasks.
//
// The window side (DomWorkers) owns the thread and talks to it only
// through this class: messages in (PostMessage), Terminate, and the
// WorkerThreadHost calls, which arrive as tasks on the window's thread.
// Terminate stops running script at once (TerminateExecution), also an
// endless loop or a wait for importScripts.
//
// Threading: constructed, started, terminated and destroyed on the
// renderer main thread; everything else runs on the worker's thread.
#ifndef ENGINE_CONTENT_RENDERER_DOM_WORKER_THREAD_H_
#define ENGINE_CONTENT_RENDERER_DOM_WORKER_THREAD_H_

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/base/single_thread_task_runner.h"
#include "uv.h"
#include "v8.h"

namespace node {
class ArrayBufferAllocator;
class MultiIsolatePlatform;
}  // namespace node

namespace engine {

// A structured clone between isolates: the serialised value and the bytes
// of the array buffers it transfers (copied; the sender's are detached).
struct WorkerMessage {
  std::vector<uint8_t> bytes;
  std::vector<std::vector<uint8_t>> buffers;
};

// Serialises `value` transferring the array buffers in `transfer` (an
// array, or undefined); false with a DataCloneError (or what the value's
// getters threw) pending, nothing detached. Message ports cannot move to
// or from workers.
// `throw_clone_error` throws the DataCloneError (null: an Error named so,
// as in a worker's context).
using CloneErrorThrower = void (*)(v8::Isolate* isolate,
                                   const std::string& message);
bool SerializeWorkerMessage(v8::Local<v8::Context> context,
                            v8::Local<v8::Value> value,
                            v8::Local<v8::Value> transfer,
                            WorkerMessage* message,
                            CloneErrorThrower throw_clone_error = nullptr);
// The value of `message` in `context`; empty when it does not read.
v8::MaybeLocal<v8::Value> DeserializeWorkerMessage(
    v8::Local<v8::Context> context,
    const WorkerMessage& message);

// A script the worker waits for (importScripts), filled by the window
// side: `done` once answered; `ok` false when it failed.
struct WorkerScriptWait {
  bool done = false;
  bool ok = false;
  std::string source;
  std::string url;
  std::string failure;
};

// What the worker tells the window side; every call runs as a task on the
// window's thread and checks that the side is still there.
class WorkerThreadHost {
 public:
  virtual void OnWorkerMessage(WorkerMessage message) = 0;
  // An uncaught error of the worker's script.
  virtual void OnWorkerError(std::string message,
                             std::string filename,
                             int line,
                             int column) = 0;
  // `level` as ConsoleMessageLevel.
  virtual void OnWorkerConsole(int level, std::string text) = 0;
  // The worker asks for a script; the side answers with FinishScriptWait.
  virtual void OnWorkerImport(std::string url,
                              std::shared_ptr<WorkerScriptWait> wait) = 0;
  // The worker's thread ended on its own (close()).
  virtual void OnWorkerClosed() = 0;

 protected:
  virtual ~WorkerThreadHost() = default;
};

// The window side's address for the worker's tasks; read and cleared on
// the window's thread only (the worker merely passes it along).
struct WorkerHostLink {
  WorkerThreadHost* host = nullptr;
};

class DedicatedWorkerThread {
 public:
  DedicatedWorkerThread(node::MultiIsolatePlatform* platform,
                        std::shared_ptr<WorkerHostLink> host,
                        std::string url,
                        std::string source);
  DedicatedWorkerThread(const DedicatedWorkerThread&) = delete;
  DedicatedWorkerThread& operator=(const DedicatedWorkerThread&) = delete;
  // Terminates and joins the thread.
  ~DedicatedWorkerThread();

  // False when the thread could not start.
  bool Start();
  void PostMessage(WorkerMessage message);
  // Stops the worker: its script ends where it is and nothing more runs.
  void Terminate();
  // Answers a script wait of the worker (on the window's thread).
  void FinishScriptWait(const std::shared_ptr<WorkerScriptWait>& wait,
                        bool ok,
                        std::string source,
                        std::string url,
                        std::string failure);

 private:
  struct Timer;
  struct Natives;

  void Run();
  bool SetUp(v8::Isolate* isolate);
  void RunScript(const std::string& source, const std::string& url);
  void ReportException(const v8::TryCatch& try_catch);
  void DeliverMessages();
  void FireTimer(Timer* timer);
  void StopLoop();
  bool terminated() const;
  template <typename Call, typename... Args>
  void PostToHost(Call call, Args... args);

  static void OnWake(uv_async_t* handle);
  static void OnTimer(uv_timer_t* handle);
  // Native members of the worker's global.
  static void NativePostMessage(const v8::FunctionCallbackInfo<v8::Value>&);
  static void NativeClose(const v8::FunctionCallbackInfo<v8::Value>&);
  static void NativeImportScripts(const v8::FunctionCallbackInfo<v8::Value>&);
  static void NativeSetTimer(const v8::FunctionCallbackInfo<v8::Value>&);
  static void NativeClearTimer(const v8::FunctionCallbackInfo<v8::Value>&);
  static void NativeConsole(const v8::FunctionCallbackInfo<v8::Value>&);

  node::MultiIsolatePlatform* const platform_;
  const std::shared_ptr<WorkerHostLink> host_;
  const scoped_refptr<SingleThreadTaskRunner> host_runner_;
  const std::string url_;
  const std::string source_;
  std::thread thread_;

  // Shared with the window's thread.
  mutable std::mutex lock_;
  std::condition_variable wait_changed_;
  bool terminated_ = false;
  // The loop's wake-up handle is closing: nothing may send to it.
  bool wake_closed_ = false;
  v8::Isolate* isolate_ = nullptr;  // while it runs script
  std::deque<WorkerMessage> inbox_;

  // The worker's thread only.
  uv_loop_t loop_;
  uv_async_t wake_;
  bool closing_ = false;
  node::ArrayBufferAllocator* allocator_ = nullptr;
  v8::Global<v8::Context> context_;
  v8::Global<v8::Function> dispatch_message_;
  v8::Global<v8::Function> dispatch_message_error_;
  v8::Global<v8::Function> dispatch_error_;
  bool dispatching_error_ = false;
  std::map<int32_t, std::unique_ptr<Timer>> timers_;
  int32_t last_timer_id_ = 0;
};

}  // namespace engine

#endif  // ENGINE_CONTENT_RENDERER_DOM_WORKER_THREAD_H_

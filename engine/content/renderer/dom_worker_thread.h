// A dedicated worker's thread: a task executor with an IO pump (so the
// worker's own pipes, loads and ports are bound to it), its own isolate on
// the page isolate's platform (the platform's per-isolate loop watched by
// the pump, as on the renderer main thread) and the worker's global scope
// (dom_worker_global.h), which runs the script and everything after it.
//
// The window side (DomWorkers) owns the thread and talks to it only
// through this class: messages in (PostMessage), Terminate, and the
// WorkerThreadHost calls, which arrive as tasks on the window's thread.
// Terminate stops running script at once (TerminateExecution), also an
// endless loop or a wait for importScripts (the worker's loader channel is
// closed and the wait's cancel descriptor signalled).
//
// Threading: constructed, started, terminated and destroyed on the
// renderer main thread; the members marked so run on the worker's thread.
#ifndef ENGINE_CONTENT_RENDERER_DOM_WORKER_THREAD_H_
#define ENGINE_CONTENT_RENDERER_DOM_WORKER_THREAD_H_

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/base/single_thread_task_runner.h"
#include "engine/content/interfaces/frame_page_requests.h"
#include "engine/content/interfaces/subresource_loader_channel.h"
#include "engine/ipc/endpoint_core.h"
#include "engine/ipc/pending_remote.h"
#include "engine/ipc/scoped_endpoint.h"
#include "engine/process/scoped_fd.h"
#include "uv.h"
#include "v8.h"

namespace node {
class MultiIsolatePlatform;
}  // namespace node

namespace engine {

class ContentRendererClient;
class RunLoop;
class SingleThreadTaskExecutor;
class WorkerGlobalScope;

// A structured clone between isolates: the serialised value (array buffers
// copied into it; the sender's are detached) and the pipe ends of the
// message ports it transfers, in transfer-list order.
struct WorkerMessage {
  std::vector<uint8_t> bytes;
  std::vector<ipc::ScopedEndpoint> ports;
};

// Serialises `value` with the transfer list `transfer` (an array of array
// buffers and message ports, or undefined); false with a DataCloneError
// (or what the value's getters threw) pending and nothing moved.
bool SerializeWorkerMessage(v8::Local<v8::Context> context,
                            v8::Local<v8::Value> value,
                            v8::Local<v8::Value> transfer,
                            WorkerMessage* message);
// The value of `message` in `context`, its ports made there (in `ports`);
// empty when it does not read.
v8::MaybeLocal<v8::Value> DeserializeWorkerMessage(
    v8::Local<v8::Context> context,
    WorkerMessage message,
    std::vector<v8::Local<v8::Object>>* ports);

// What the worker tells the window side; every call runs as a task on the
// window's thread and checks that the side is still there.
class WorkerThreadHost {
 public:
  virtual void OnWorkerMessage(WorkerMessage message) = 0;
  // An uncaught error of the worker's script that the worker's own
  // handlers did not prevent (or a module that did not load).
  virtual void OnWorkerError(std::string message,
                             std::string filename,
                             int line,
                             int column) = 0;
  // A module worker's graph did not load: the worker never runs.
  virtual void OnWorkerScriptFailed(std::string failure) = 0;
  // `level` as ConsoleMessageLevel; `source` the script's URL ("" when not
  // known: the worker's).
  virtual void OnWorkerConsole(int level,
                               std::string text,
                               int line,
                               std::string source) = 0;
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

// What a worker starts with.
struct WorkerStartParams {
  // The script's URL after redirects, and its text (classic workers; a
  // module worker fetches its graph itself from `url`).
  std::string url;
  std::string source;
  bool module = false;
  // The `name` option.
  std::string name;
  // The document's origin, serialised ("null" when opaque), and its URL.
  std::string origin;
  std::string document_url;
  bool web_security_enabled = true;
  NavigatorInfoRecord navigator;
  // The worker's own channel to the document's loads; unbound: the
  // worker's fetches fail.
  ipc::PendingRemote<SubresourceLoaderChannel> loader;
};

class DedicatedWorkerThread {
 public:
  DedicatedWorkerThread(node::MultiIsolatePlatform* platform,
                        std::shared_ptr<WorkerHostLink> host,
                        WorkerStartParams params);
  DedicatedWorkerThread(const DedicatedWorkerThread&) = delete;
  DedicatedWorkerThread& operator=(const DedicatedWorkerThread&) = delete;
  // Terminates and joins the thread.
  ~DedicatedWorkerThread();

  // False when the thread could not start.
  bool Start();
  void PostMessage(WorkerMessage message);
  // Stops the worker: its script ends where it is and nothing more runs.
  void Terminate();

  // ---- the worker's thread ----
  // The worker whose thread calls, or null on any other thread.
  static DedicatedWorkerThread* Current();
  // The platform the worker's isolate runs on.
  node::MultiIsolatePlatform* platform() const { return platform_; }
  // The worker's script ends the worker with an exit code (the embedder's
  // process.exit): as close(), and once the thread has ended a code other
  // than 0 reaches the window side as an uncaught error.
  void ExitFromScript(int code);
  bool terminated() const;
  // close(): the running task finishes, nothing after it runs.
  void Close();
  bool closing() const { return closing_; }
  // The worker's script ran (a module worker's: its graph was evaluated):
  // the messages that waited for it are delivered, and later ones as they
  // come.
  void ScriptRan();
  // Sends to the window side.
  void SendMessage(WorkerMessage message);
  void SendError(std::string message,
                 std::string filename,
                 int line,
                 int column);
  void SendConsole(int level, std::string text, int line, std::string source);
  void SendScriptFailed(std::string failure);
  // The end of the worker's loader channel, closed by Terminate so that a
  // wait on it (importScripts) ends.
  void set_loader_endpoint(scoped_refptr<ipc::EndpointCore> endpoint);
  // Readable once the worker is terminated: waits of the worker's thread
  // poll it too.
  int cancel_fd() const { return cancel_fd_.get(); }

 private:
  void Run();
  void RunIsolate(v8::Isolate* isolate,
                  uv_loop_t* loop,
                  SingleThreadTaskExecutor* executor);
  // Runs the worker's script (its first task).
  void StartScript();
  // Hands the waiting messages to the global scope.
  void DeliverMessages();
  void QuitLoop();
  template <typename Call, typename... Args>
  void PostToHost(Call call, Args... args);

  node::MultiIsolatePlatform* const platform_;
  const std::shared_ptr<WorkerHostLink> host_;
  const scoped_refptr<SingleThreadTaskRunner> host_runner_;
  WorkerStartParams params_;
  std::thread thread_;

  // Shared with the window's thread.
  mutable std::mutex lock_;
  bool terminated_ = false;
  scoped_refptr<ipc::EndpointCore> loader_endpoint_;
  // An eventfd, written once by Terminate.
  const ScopedFd cancel_fd_;
  v8::Isolate* isolate_ = nullptr;  // while it runs script
  // The worker's runner while its loop runs; null before and after.
  scoped_refptr<SingleThreadTaskRunner> runner_;
  std::deque<WorkerMessage> inbox_;

  // Read on the window's thread at construction; the worker hooks run on
  // the worker's thread.
  ContentRendererClient* const client_;
  const std::string script_url_;

  // The worker's thread only.
  bool closing_ = false;
  int exit_code_ = 0;
  bool started_script_ = false;
  RunLoop* run_loop_ = nullptr;
  std::unique_ptr<WorkerGlobalScope> global_;
};

}  // namespace engine

#endif  // ENGINE_CONTENT_RENDERER_DOM_WORKER_THREAD_H_

// A dedicated worker's thread, its executor and its isolate.
#include "engine/content/renderer/dom_worker_thread.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <utility>

#include "engine/base/bind.h"
#include "engine/base/file_descriptor_watcher.h"
#include "engine/base/message_pump_type.h"
#include "engine/base/run_loop.h"
#include "engine/base/single_thread_task_executor.h"
#include "engine/base/task_observer.h"
#include "engine/binding/binding_per_isolate_data.h"
#include "engine/content/common/content_client.h"
#include "engine/content/common/content_renderer_client.h"
#include "engine/content/renderer/dom_message_port.h"
#include "engine/content/renderer/dom_script_context.h"
#include "engine/content/renderer/dom_uncaught_errors.h"
#include "engine/content/renderer/dom_worker_global.h"
#include "node.h"
#include "uv.h"

namespace engine {
namespace {

// Every task of the worker ends with a microtask checkpoint, as the page's
// do: promises settled by a load or a port's message run their reactions.
// A terminated worker runs no more script, whatever task still comes
// before the loop quits.
class MicrotaskCheckpoints : public TaskObserver {
 public:
  MicrotaskCheckpoints(v8::Isolate* isolate,
                       const DedicatedWorkerThread* thread)
      : isolate_(isolate), thread_(thread) {}
  void WillProcessTask(const PendingTask&) override {
    // V8 drops a termination request once the running script has unwound, so it is asked for again
    // before each task of a terminated worker.
    if (thread_->terminated())
      isolate_->TerminateExecution();
  }
  // The isolate uses the explicit microtask policy (set in Run), so V8 does not drain the queue
  // itself when a call returns. Without this step a promise reaction would wait for some other
  // checkpoint.
  void DidProcessTask(const PendingTask&) override {
    if (isolate_->IsExecutionTerminating())
      return;
    v8::HandleScope scope(isolate_);
    isolate_->PerformMicrotaskCheckpoint();
  }

 private:
  v8::Isolate* const isolate_;
  const DedicatedWorkerThread* const thread_;
};

// The no-wait mode runs what is ready and returns, so the pump's thread does not block inside
// libuv.
void RunPlatformTasks(uv_loop_t* loop) {
  uv_run(loop, UV_RUN_NOWAIT);
}

// Set by Run on the worker's own thread, so Current() gives null on a thread that runs no worker.
thread_local DedicatedWorkerThread* g_current_worker = nullptr;

// Null when no content client is set; RunIsolate then skips both embedder hooks.
ContentRendererClient* GetRendererClient() {
  ContentClient* client = GetContentClient();
  return client ? client->renderer() : nullptr;
}

}  // namespace

// ---- clones ----

bool SerializeWorkerMessage(v8::Local<v8::Context> context,
                            v8::Local<v8::Value> value,
                            v8::Local<v8::Value> transfer,
                            WorkerMessage* message) {
  return SerializeWithTransferList(context, value, transfer, &message->bytes,
                                   &message->ports);
}

v8::MaybeLocal<v8::Value> DeserializeWorkerMessage(
    v8::Local<v8::Context> context,
    WorkerMessage message,
    std::vector<v8::Local<v8::Object>>* ports) {
  return DeserializeWithPorts(context, message.bytes, std::move(message.ports),
                              ports);
}

// ---- the thread ----

DedicatedWorkerThread::DedicatedWorkerThread(
    node::MultiIsolatePlatform* platform,
    std::shared_ptr<WorkerHostLink> host,
    WorkerStartParams params)
    : platform_(platform),
      host_(std::move(host)),
      host_runner_(SingleThreadTaskRunner::GetCurrentDefault()),
      params_(std::move(params)),
      cancel_fd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)),
      client_(GetRendererClient()),
      script_url_(params_.url) {}

// Terminate has to come before the join, since a script in an endless loop would otherwise keep
// the join waiting for good. The thread is not joinable when Start was not called or refused, and
// then there is nothing to wait for.
DedicatedWorkerThread::~DedicatedWorkerThread() {
  Terminate();
  if (thread_.joinable())
    thread_.join();
}

bool DedicatedWorkerThread::Start() {
  if (!platform_)
    return false;
  // The thread uses this object through a plain pointer; the join in the destructor keeps the
  // object alive until Run has returned.
  thread_ = std::thread(&DedicatedWorkerThread::Run, this);
  return true;
}

// The message is queued in either case. Before RunIsolate publishes the runner no task is posted,
// and ScriptRan drains what has gathered. Later each message posts one task, but the first task to
// run empties the queue: with three messages waiting it delivers all three and the other two tasks
// find nothing.
void DedicatedWorkerThread::PostMessage(WorkerMessage message) {
  std::lock_guard<std::mutex> hold(lock_);
  if (terminated_)
    return;
  inbox_.push_back(std::move(message));
  if (runner_) {
    runner_->PostTask(FROM_HERE,
                      BindOnce(&DedicatedWorkerThread::DeliverMessages,
                               Unretained(this)));
  }
}

// Runs its steps once; a second call, such as the destructor's after an explicit one, returns
// early. The lock is held throughout, so the worker's thread cannot withdraw its isolate, runner
// or endpoint between a check here and its use.
void DedicatedWorkerThread::Terminate() {
  std::lock_guard<std::mutex> hold(lock_);
  if (terminated_)
    return;
  terminated_ = true;
  inbox_.clear();
  // Null until RunIsolate has built the global scope and again once its loop has ended, so a
  // termination never reaches a disposed isolate.
  if (isolate_)
    isolate_->TerminateExecution();
  if (loader_endpoint_)
    loader_endpoint_->Close();
  // The write makes the eventfd's counter non-zero and so the descriptor readable, which wakes a
  // poll on it.
  if (cancel_fd_.is_valid()) {
    const uint64_t one = 1;
    // Only a full counter refuses the write, and that is readable too.
    [[maybe_unused]] ssize_t written =
        write(cancel_fd_.get(), &one, sizeof(one));
  }
  // The run loop belongs to the worker's thread, so quitting is posted there. With no runner yet,
  // the terminated() check before the loop in RunIsolate does the job instead.
  if (runner_) {
    runner_->PostTask(FROM_HERE, BindOnce(&DedicatedWorkerThread::QuitLoop,
                                          Unretained(this)));
  }
}

void DedicatedWorkerThread::set_loader_endpoint(
    scoped_refptr<ipc::EndpointCore> endpoint) {
  std::lock_guard<std::mutex> hold(lock_);
  // Terminate does not run twice, so an endpoint that arrives after it must be closed here, or a
  // wait on it would not end.
  if (terminated_ && endpoint)
    endpoint->Close();
  loader_endpoint_ = std::move(endpoint);
}

bool DedicatedWorkerThread::terminated() const {
  std::lock_guard<std::mutex> hold(lock_);
  return terminated_;
}

template <typename Call, typename... Args>
void DedicatedWorkerThread::PostToHost(Call call, Args... args) {
  // The task holds its own reference to the link, so it may run after this worker object is gone.
  // The host pointer is read only inside the task, on the thread that may clear it.
  host_runner_->PostTask(
      FROM_HERE,
      BindOnce(
          [](std::shared_ptr<WorkerHostLink> link, Call call, Args... args) {
            if (link->host)
              call(link->host, std::move(args)...);
          },
          host_, call, std::move(args)...));
}

// static
DedicatedWorkerThread* DedicatedWorkerThread::Current() {
  return g_current_worker;
}

// The worker's whole life on its thread: loop, allocator, isolate and executor are set up in that
// order, RunIsolate runs the script, and teardown goes backwards. What the window side hears about
// the end is posted last.
void DedicatedWorkerThread::Run() {
  g_current_worker = this;
  uv_loop_t loop;
  if (uv_loop_init(&loop) != 0) {
    PostToHost([](WorkerThreadHost* host) {
      host->OnWorkerScriptFailed("the worker's thread did not start");
    });
    return;
  }
  // The isolate's array buffers come from this allocator, so it is freed only after the isolate is
  // disposed.
  node::ArrayBufferAllocator* allocator = node::CreateArrayBufferAllocator();
  v8::Isolate* isolate = node::NewIsolate(allocator, &loop, platform_);
  if (isolate) {
    isolate->SetMicrotasksPolicy(v8::MicrotasksPolicy::kExplicit);
    TrackUnhandledPromiseRejections(isolate);
    {
      v8::Isolate::Scope isolate_scope(isolate);
      std::unique_ptr<BindingPerIsolateData> per_isolate_data;
      {
        v8::HandleScope scope(isolate);
        per_isolate_data = BindingPerIsolateData::Create(isolate);
      }
      // The executor goes before the isolate: tasks it still holds may
      // keep script values.
      auto executor =
          std::make_unique<SingleThreadTaskExecutor>(MessagePumpType::kIO);
      RunIsolate(isolate, &loop, executor.get());
      executor.reset();
      // Goes while the isolate is still entered and alive, since it belongs to that isolate.
      per_isolate_data.reset();
    }
    // The platform's outstanding work for the isolate is finished first, then the isolate is
    // unregistered right before it is disposed, so that no platform task meets a dead isolate.
    platform_->DrainTasks(isolate);
    platform_->UnregisterIsolate(isolate);
    isolate->Dispose();
  } else {
    PostToHost([](WorkerThreadHost* host) {
      host->OnWorkerScriptFailed("the worker's script engine did not start");
    });
  }
  node::FreeArrayBufferAllocator(allocator);
  // Lets handles that are still closing run their callbacks; libuv refuses to close a loop that
  // has open handles. The loop lives on this stack, so it must be done before Run returns.
  uv_run(&loop, UV_RUN_DEFAULT);
  uv_loop_close(&loop);
  g_current_worker = nullptr;
  // After everything the script sent: a code that says it failed is the
  // worker's last word.
  if (exit_code_ != 0) {
    // Uses the copied URL because params_ was handed on to the global scope. An exit with code 3
    // posts this error first and the closed notice after it, as ExitFromScript also sets closing_.
    SendError("Uncaught exit: the worker's script exited with code " +
                  std::to_string(exit_code_) + ".",
              script_url_, 0, 0);
  }
  // A worker ended by Terminate sends no closed notice: the window side asked for that end itself.
  if (closing_ && !terminated())
    PostToHost([](WorkerThreadHost* host) { host->OnWorkerClosed(); });
}

void DedicatedWorkerThread::RunIsolate(v8::Isolate* isolate,
                                       uv_loop_t* loop,
                                       SingleThreadTaskExecutor* executor) {
  MicrotaskCheckpoints checkpoints(isolate, this);
  executor->AddTaskObserver(&checkpoints);
  // The platform posts the isolate's foreground tasks to `loop`; the pump
  // runs them when its descriptor says so.
  std::unique_ptr<FileDescriptorWatcher::Controller> platform_watch =
      FileDescriptorWatcher::WatchReadable(
          uv_backend_fd(loop), BindRepeating(&RunPlatformTasks, Unretained(loop)));
  RunPlatformTasks(loop);
  RunLoop run_loop;
  // Points at a local of this function, so it is cleared once the loop has ended; QuitLoop checks
  // for null.
  run_loop_ = &run_loop;
  {
    v8::HandleScope scope(isolate);
    global_ = std::make_unique<WorkerGlobalScope>(this, isolate,
                                                  std::move(params_));
  }
  // The embedder's part of the worker (Node, say) starts before Terminate
  // can stop running script: it is not cut off halfway.
  const bool hooked = client_ && !terminated();
  if (hooked) {
    v8::HandleScope scope(isolate);
    client_->WorkerScriptReadyForEvaluation(
        global_->script_context()->context());
  }
  {
    // From here Terminate stops running script; the global was made
    // without a termination pending.
    std::lock_guard<std::mutex> hold(lock_);
    // Runner and isolate are published together under the lock. A Terminate before this point is
    // seen by the check below; one after it finds the runner and posts QuitLoop, so no termination
    // falls in between.
    runner_ = SingleThreadTaskRunner::GetCurrentDefault();
    isolate_ = isolate;
  }
  // The script runs as the loop's first task, so that it is a task as
  // everything after it is: the thread's task observers (the microtask
  // checkpoint, an embedder's event loop) see it too.
  if (!terminated()) {
    SingleThreadTaskRunner::GetCurrentDefault()->PostTask(
        FROM_HERE,
        BindOnce(&DedicatedWorkerThread::StartScript, Unretained(this)));
    run_loop.Run();
  }
  {
    // Withdrawn under the lock before the isolate is torn down. From here PostMessage only queues
    // and Terminate leaves the isolate alone.
    std::lock_guard<std::mutex> hold(lock_);
    runner_ = nullptr;
    isolate_ = nullptr;
  }
  run_loop_ = nullptr;
  // Tests the remembered value rather than terminated(), so the embedder hears of the end exactly
  // when it was told of the start.
  if (hooked) {
    v8::HandleScope scope(isolate);
    client_->WillDestroyWorkerContextOnWorkerThread(
        global_->script_context()->context());
  }
  {
    // The global scope holds script values, so it goes while the isolate is alive and a handle
    // scope is open.
    v8::HandleScope scope(isolate);
    global_.reset();
  }
  set_loader_endpoint(nullptr);
  platform_watch.reset();
  // The observer is a local, so the executor must forget it before this function returns.
  executor->RemoveTaskObserver(&checkpoints);
}

void DedicatedWorkerThread::StartScript() {
  // The embedder's hook may have ended the worker, or Terminate may have come, between posting
  // this task and running it.
  if (closing_ || terminated())
    return;
  global_->Start();
}

void DedicatedWorkerThread::ScriptRan() {
  started_script_ = true;
  DeliverMessages();
}

void DedicatedWorkerThread::DeliverMessages() {
  // Messages that arrive while the script is still loading or running stay queued, and ScriptRan
  // calls here again.
  if (!started_script_)
    return;
  for (;;) {
    // Asked again for each message, since the handler of the last one may have called close().
    if (closing_ || !global_)
      return;
    WorkerMessage message;
    {
      // The lock covers only taking the message. Delivery runs script that may call Close, which
      // takes the same non-recursive mutex.
      std::lock_guard<std::mutex> hold(lock_);
      if (terminated_ || inbox_.empty())
        return;
      message = std::move(inbox_.front());
      inbox_.pop_front();
    }
    global_->DeliverMessage(std::move(message));
  }
}

void DedicatedWorkerThread::QuitLoop() {
  if (run_loop_)
    run_loop_->Quit();
}

void DedicatedWorkerThread::ExitFromScript(int code) {
  exit_code_ = code;
  Close();
}

void DedicatedWorkerThread::Close() {
  // Set first, so that DeliverMessages stops after the message in hand and SendMessage drops
  // whatever the script still posts. SendError does not look at it, so errors still get out after
  // close().
  closing_ = true;
  {
    std::lock_guard<std::mutex> hold(lock_);
    inbox_.clear();
  }
  QuitLoop();
}

void DedicatedWorkerThread::SendMessage(WorkerMessage message) {
  if (closing_)
    return;
  PostToHost(
      [](WorkerThreadHost* host, WorkerMessage message) {
        host->OnWorkerMessage(std::move(message));
      },
      std::move(message));
}

void DedicatedWorkerThread::SendError(std::string message,
                                      std::string filename,
                                      int line,
                                      int column) {
  if (terminated())
    return;
  PostToHost(
      [](WorkerThreadHost* host, std::string text, std::string filename,
         int line, int column) {
        host->OnWorkerError(std::move(text), std::move(filename), line,
                            column);
      },
      std::move(message), std::move(filename), line, column);
}

void DedicatedWorkerThread::SendConsole(int level,
                                        std::string text,
                                        int line,
                                        std::string source) {
  // Levels outside 0 to 3 are sent as 1, so a level of 7 arrives as 1.
  if (level < 0 || level > 3)
    level = 1;
  PostToHost(
      [](WorkerThreadHost* host, int level, std::string text, int line,
         std::string source) {
        host->OnWorkerConsole(level, std::move(text), line, std::move(source));
      },
      level, std::move(text), line, std::move(source));
}

void DedicatedWorkerThread::SendScriptFailed(std::string failure) {
  PostToHost(
      [](WorkerThreadHost* host, std::string failure) {
        host->OnWorkerScriptFailed(std::move(failure));
      },
      std::move(failure));
}

}  // namespace engine

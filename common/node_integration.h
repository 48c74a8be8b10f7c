// The Node.js embedding of one thread: the libuv loop Node uses there, the
// polling thread that drives that loop from the engine's run loop, and the
// creation and loading of the thread's Node environment.
#ifndef COMMON_NODE_INTEGRATION_H_
#define COMMON_NODE_INTEGRATION_H_

#include <uv.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/node_process_kind.h"
#include "engine/base/callback.h"
#include "engine/base/ref_counted.h"
#include "engine/base/single_thread_task_runner.h"
#include "engine/base/task_observer.h"
#include "engine/base/weak_ptr.h"
#include "v8.h"

namespace node {
// Node's own environment; the check takes it for the test framework's
// ::testing::Environment, a different class.
class Environment;  // NOLINT(bugprone-forward-declaration-namespace)
class MultiIsolatePlatform;
}  // namespace node

namespace vornelle {

class NodeEnvironment;

// Created by its owner (main parts, renderer client, worker support, utility
// Node service) on the owner's thread, and used and destroyed there; only the
// polling thread runs elsewhere. The owner calls, in order: Initialize() (the
// first integration of the process only), CreateEnvironment() and
// LoadEnvironment(), set_environment(), WaitForAppCode() (main process),
// PrepareEmbedThread(), StartPolling(). Before destroying the integration the
// owner stops the environment (node::Stop) and clears set_environment(); the
// environment itself may outlive the integration.
//
// Polling: the polling thread waits until the loop has something to do (I/O
// ready or the next timer due) without taking anything from it, then posts a
// run-once task to the owner's thread, which runs one non-blocking step of the
// loop and lets the polling thread wait again. At most one poll is
// outstanding, and the owner's thread reads the loop's time-out for the
// polling thread before each poll, so the polling thread never touches the
// loop itself. A task of the owner's thread that is not a run-once step runs
// the ticks and microtasks script left queued, and may have changed what the
// loop waits for (script that set an earlier timer, opened a socket or queued
// an immediate): only then does the integration wake the polling thread, so
// that it waits again with the loop's new time-out. A task that left the loop
// as it was (a message handled without new timers or I/O) wakes no thread.
class NodeIntegration : public engine::TaskObserver {
 public:
  // The integration of this platform (Linux: waits on the loop's epoll
  // descriptor).
  static std::unique_ptr<NodeIntegration> CreateForPlatform(
      NodeProcessKind kind);

  NodeIntegration(const NodeIntegration&) = delete;
  NodeIntegration& operator=(const NodeIntegration&) = delete;
  // Ends the polling thread (waking it when it waits) and, for the worker
  // kind, closes the integration's own loop. Run-once tasks still queued do
  // nothing.
  ~NodeIntegration() override;

  // Once per process, before any Node environment exists: filters the Node
  // options environment variables and runs Node's per-process initialisation
  // with the argument list and flags of this kind. `context` is the isolate's
  // current context. Errors Node reports are printed to standard error; when
  // Node asks to stop, the process exits with Node's exit code.
  void Initialize(v8::Local<v8::Context> context);

  // Creates the Node environment of `context` from the process's saved
  // arguments. On failure the process stops with a message and exit code
  // kEnvironmentCreationFailedExitCode: the owners of this form cannot go on
  // without it. `on_app_code_loaded` replaces the process method's default of
  // calling SetAppCodeLoaded().
  std::shared_ptr<NodeEnvironment> CreateEnvironment(
      v8::Local<v8::Context> context,
      node::MultiIsolatePlatform* platform,
      size_t max_young_generation_size,
      engine::RepeatingClosure on_app_code_loaded = {});

  // The same with argument lists of the caller's own (the first argument is
  // the program path). Null when Node could not create the environment (the
  // error was logged).
  std::shared_ptr<NodeEnvironment> CreateEnvironmentWithArgs(
      v8::Local<v8::Context> context,
      node::MultiIsolatePlatform* platform,
      size_t max_young_generation_size,
      std::vector<std::string> arguments,
      const std::vector<std::string>& exec_arguments,
      engine::RepeatingClosure on_app_code_loaded = {});

  // Runs Node's start of `environment`: Node's bootstrap, then the runtime's
  // bootstrap bundle and the kind's initialisation bundle (which starts the
  // application), then emits "loaded" on the process object.
  void LoadEnvironment(NodeEnvironment* environment);

  // Marks the application's code as loaded (ends WaitForAppCode()).
  void SetAppCodeLoaded();
  bool app_code_loaded() const { return app_code_loaded_; }

  // Browser kind only: runs the loop one blocking step at a time until the
  // application's code has loaded, the application is shutting down, or the
  // loop has nothing left to do.
  void WaitForAppCode();

  // Starts the polling thread (once; later calls do nothing).
  void PrepareEmbedThread();
  // Ends the polling thread, waking it when it waits; later calls do nothing
  // and polling cannot start again. Call before the owner's thread runs the
  // loop outside run-once steps (freeing the environment does); the
  // destructor calls it too.
  void StopEmbedThread();
  // Starts the poll cycle from the calling thread, whose default task runner
  // receives the run-once tasks (once; later calls do nothing).
  void StartPolling();
  // Makes a wait in PollEvents() return, so that the polling thread waits
  // again with the loop's current time-out. Tasks of the owner's thread do
  // this by themselves; the owner calls it after running script outside a
  // task once polling has started. Does nothing before PrepareEmbedThread()
  // or after StopEmbedThread().
  void WakeupEmbedThread();

  NodeProcessKind kind() const { return kind_; }
  uv_loop_t* uv_loop() const { return uv_loop_; }
  // Not owned; set after creation, cleared before the environment goes.
  void set_environment(NodeEnvironment* environment) {
    environment_ = environment;
  }
  NodeEnvironment* environment() const { return environment_; }

  // engine::TaskObserver (registered by StartPolling()):
  void WillProcessTask(const engine::PendingTask& pending_task) override;
  void DidProcessTask(const engine::PendingTask& pending_task) override;

  // The exit code of a process whose Node environment could not be created.
  static constexpr int kEnvironmentCreationFailedExitCode = 70;

 protected:
  explicit NodeIntegration(NodeProcessKind kind);

  // Waits, on the polling thread, until the loop has an event or
  // `timeout_ms` (libuv's form: -1 for none) passes; takes nothing from the
  // loop.
  virtual void PollEvents(int timeout_ms) = 0;

  uv_loop_t* const uv_loop_;

 private:
  static void EmbedThreadRunner(void* arg);
  void UvRunOnce();
  // Owner's thread: runs the ticks and microtasks script left queued.
  void RunTicksAndMicrotasks();
  // Owner's thread: whether the loop now waits for something sooner than the
  // outstanding poll does (a time-out of 0 included).
  bool LoopWantsEarlierPoll() const;
  void WakeupMainThread();

  const NodeProcessKind kind_;
  // The worker kind's own loop; idle for the other kinds.
  uv_loop_t own_loop_;
  engine::scoped_refptr<engine::SingleThreadTaskRunner> task_runner_;
  bool polling_started_ = false;
  bool app_code_loaded_ = false;
  // Written by the owner's thread, read by the polling thread.
  std::atomic<bool> stop_{false};
  // Allocated at construction, initialised by PrepareEmbedThread() and closed
  // (then freed in its close callback) at destruction. Its only job is to
  // wake the loop's backend descriptor.
  uv_async_t* wakeup_handle_;
  bool embed_thread_prepared_ = false;
  bool embed_thread_stopped_ = false;
  uv_thread_t embed_thread_;
  uv_sem_t embed_sem_;
  bool observing_tasks_ = false;
  // Set by UvRunOnce(), so that DidProcessTask() can tell run-once steps from
  // other tasks.
  bool ran_loop_in_task_ = false;
  // The time-out the outstanding poll waits with (libuv's form), written by
  // the owner's thread before it posts embed_sem_ and read by the polling
  // thread after it took it.
  int poll_timeout_ms_ = -1;
  // Owner's thread only: when the outstanding poll ends by itself, in the
  // loop's milliseconds (UINT64_MAX: never), and whether it was woken since.
  uint64_t poll_deadline_ms_ = UINT64_MAX;
  bool poll_woken_ = false;
  NodeEnvironment* environment_ = nullptr;
  // Made on the owner's thread by StartPolling(); the polling thread binds
  // copies of it to the run-once tasks it posts.
  engine::WeakPtr<NodeIntegration> weak_this_;
  engine::WeakPtrFactory<NodeIntegration> weak_factory_{this};
};

// True once NodeIntegration::Initialize() has completed in this process.
bool IsNodeInitialized();

}  // namespace vornelle

#endif  // COMMON_NODE_INTEGRATION_H_

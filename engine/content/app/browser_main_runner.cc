// The browser main loop: stages, UI loop and IO thread.
#include "engine/content/app/browser_main_runner.h"

#include <algorithm>
#include <thread>
#include <utility>

#include "engine/base/check.h"
#include "engine/base/logging.h"
#include "engine/base/message_pump_type.h"
#include "engine/base/named_threads.h"
#include "engine/base/process_wide.h"
#include "engine/base/run_loop.h"
#include "engine/base/single_thread_task_executor.h"
#include "engine/base/thread.h"
#include "engine/base/thread_pool.h"
#include "engine/content/browser/browser_child_process_host.h"
#include "engine/content/browser/gpu_process_host.h"
#include "engine/content/common/browser_main_parts.h"

namespace engine {
namespace {

// The runner of the current Run(); main thread only.
RegisteredInstance<BrowserMainRunner> g_running;

}  // namespace

BrowserMainRunner::BrowserMainRunner(std::unique_ptr<BrowserMainParts> parts)
    : parts_(std::move(parts)) {}

BrowserMainRunner::~BrowserMainRunner() = default;

// static
bool BrowserMainRunner::SetResultCode(int code) {
  BrowserMainRunner* running = g_running.GetIfExists();
  if (!running || !running->accepts_result_code_ ||
      !CurrentlyOnRole(ThreadRole::kUI)) {
    return false;
  }
  running->result_code_ = code;
  return true;
}

int BrowserMainRunner::Run() {
  CHECK(!ran_) << "a BrowserMainRunner runs once";
  ran_ = true;
  g_running.Register(this, "BrowserMainRunner");
  accepts_result_code_ = true;

  // A parts object that is absent behaves as one whose stages do nothing.
  BrowserMainParts no_parts;
  BrowserMainParts* parts = parts_ ? parts_.get() : &no_parts;

  // An IO pump: a channel whose ends are all bound on this thread is read here
  // directly, so a message from a child wakes this thread alone instead of the
  // IO thread and then this one.
  SingleThreadTaskExecutor ui_executor(MessagePumpType::kIO);
  // The pool serves every stage; an embedder (or a test) that started one
  // already keeps its own.
  const bool owns_thread_pool = !ThreadPool::IsRunning();
  if (owns_thread_pool) {
    int cores = static_cast<int>(std::thread::hardware_concurrency());
    ThreadPool::Start(std::clamp(cores, 2, 8));
  }
  {
    ScopedThreadRole ui_role(ThreadRole::kUI, ui_executor.task_runner());

    int early = parts->PreEarlyInitialization();
    if (early != 0) {
      result_code_ = early;
    } else {
      parts->PostEarlyInitialization();
      parts->ToolkitInitialized();
      parts->PreCreateMainMessageLoop();

      std::unique_ptr<Thread> io_thread;
      std::unique_ptr<ScopedThreadRole> io_role;
      int start_up = parts->PreCreateThreads();
      if (start_up == 0) {
        io_thread = std::make_unique<Thread>("IO");
        if (io_thread->StartWithOptions(
                {.message_pump_type = MessagePumpType::kIO})) {
          io_role = std::make_unique<ScopedThreadRole>(
              ThreadRole::kIO, io_thread->task_runner());
          parts->PostCreateThreads();
          start_up = parts->PreMainMessageLoopRun();
          // Start-up is done: the GPU process launches on the first request
          // for it, unless the application turned hardware acceleration off.
          if (start_up == 0)
            GpuProcessHost::Get()->StartUpDone();
        } else {
          LOG(ERROR) << "The IO thread could not be started";
          start_up = 1;
        }
      }
      if (start_up == 0) {
        RunLoop run_loop;
        parts->WillRunMainMessageLoop(run_loop);
        run_loop.Run();
      } else {
        result_code_ = start_up;
      }

      parts->PostMainMessageLoopRun();
      // The children end with the main process: Shutdown, a grace period,
      // then SIGKILL; nobody is told of these ends. The IO thread still
      // carries the messages.
      GpuProcessHost::Get()->Reset();
      BrowserChildProcessHost::ShutDownAll(
          BrowserChildProcessHost::kShutdownGrace);
      io_role.reset();
      if (io_thread)
        io_thread->Stop();
      io_thread.reset();
      if (owns_thread_pool)
        ThreadPool::Shutdown();
      parts->PostDestroyThreads();
    }
    if (owns_thread_pool && ThreadPool::IsRunning())
      ThreadPool::Shutdown();
    // The parts die while the UI thread still has its executor: their
    // members may hold task runners and weak pointers bound to it.
    parts_.reset();
    accepts_result_code_ = false;
  }
  g_running.Unregister(this);
  return result_code_;
}

}  // namespace engine

// BrowserMainRunner: the main process's main loop: runs the browser main
// parts' stages around a UI run loop, with an IO thread.
#ifndef ENGINE_CONTENT_APP_BROWSER_MAIN_RUNNER_H_
#define ENGINE_CONTENT_APP_BROWSER_MAIN_RUNNER_H_

#include <memory>

namespace engine {

class BrowserMainParts;

// Runs on the process's main thread, which becomes the UI thread (role kUI)
// for the duration of Run(); the IO thread (role kIO) exists from after
// PreCreateThreads until after PostMainMessageLoopRun. Unless the process
// already has one, the runner starts the thread pool before the first stage
// and shuts it down (its workers joined) after the IO thread, before
// PostDestroyThreads. The stage order is in browser_main_parts.h; between
// the stages the runner launches the GPU process after a successful
// PreMainMessageLoopRun (unless GpuStateRegistry has hardware acceleration
// off), and after PostMainMessageLoopRun ends every child: Shutdown, up to
// BrowserChildProcessHost::kShutdownGrace, then SIGKILL through the pidfds,
// with no process-gone notification. One runner runs at a time per process.
class BrowserMainRunner {
 public:
  // |parts| may be null: the loop then runs without embedder stages (someone
  // must quit it through RunLoop::QuitCurrentWhenIdle or a posted task).
  explicit BrowserMainRunner(std::unique_ptr<BrowserMainParts> parts);
  BrowserMainRunner(const BrowserMainRunner&) = delete;
  BrowserMainRunner& operator=(const BrowserMainRunner&) = delete;
  ~BrowserMainRunner();

  // Runs every stage and the loop; returns the process's result code (see
  // browser_main_parts.h and SetResultCode). The parts are deleted before it
  // returns. Call once.
  int Run();

  // Sets the result Run() returns once the loop ends. UI thread, while a
  // runner runs; false (nothing set) when none runs.
  static bool SetResultCode(int code);

 private:
  std::unique_ptr<BrowserMainParts> parts_;
  int result_code_ = 0;
  // While Run() is inside its stages: SetResultCode() may set result_code_.
  bool accepts_result_code_ = false;
  bool ran_ = false;
};

}  // namespace engine

#endif  // ENGINE_CONTENT_APP_BROWSER_MAIN_RUNNER_H_

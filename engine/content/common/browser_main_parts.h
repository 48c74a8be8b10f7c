// BrowserMainParts: the embedder's stages of the main process's start-up and
// shutdown, run by the browser main loop in a fixed order.
#ifndef ENGINE_CONTENT_COMMON_BROWSER_MAIN_PARTS_H_
#define ENGINE_CONTENT_COMMON_BROWSER_MAIN_PARTS_H_

namespace engine {

class RunLoop;

// Created by the browser client, owned and deleted by the browser main loop
// after the last stage. Every stage runs on the UI thread, in this order:
//
//   PreEarlyInitialization       UI task executor and thread pool exist
//   PostEarlyInitialization
//   ToolkitInitialized
//   PreCreateMainMessageLoop
//   PreCreateThreads
//   -- the IO thread starts --
//   PostCreateThreads
//   PreMainMessageLoopRun
//   WillRunMainMessageLoop       given the loop about to run
//   -- the UI loop runs until quit --
//   PostMainMessageLoopRun
//   -- the IO thread stops, the thread pool shuts down --
//   PostDestroyThreads
//
// A start-up stage that returns a non-zero result code ends start-up, and the
// code becomes the process's result. From PreEarlyInitialization nothing else
// runs. From a later stage the remaining start-up stages and the loop are
// skipped, but PostMainMessageLoopRun and PostDestroyThreads still run, so
// that what PostEarlyInitialization created is taken down.
class BrowserMainParts {
 public:
  BrowserMainParts() = default;
  BrowserMainParts(const BrowserMainParts&) = delete;
  BrowserMainParts& operator=(const BrowserMainParts&) = delete;
  virtual ~BrowserMainParts() = default;

  virtual int PreEarlyInitialization() { return 0; }
  virtual void PostEarlyInitialization() {}
  virtual void ToolkitInitialized() {}
  virtual void PreCreateMainMessageLoop() {}
  virtual int PreCreateThreads() { return 0; }
  virtual void PostCreateThreads() {}
  virtual int PreMainMessageLoopRun() { return 0; }
  // |run_loop| is the UI loop; its QuitClosure() ends the main loop.
  virtual void WillRunMainMessageLoop(RunLoop& run_loop) {}
  virtual void PostMainMessageLoopRun() {}
  virtual void PostDestroyThreads() {}
};

}  // namespace engine

#endif  // ENGINE_CONTENT_COMMON_BROWSER_MAIN_PARTS_H_

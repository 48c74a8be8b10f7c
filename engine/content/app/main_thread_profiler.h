// MainThreadProfiler: the sampling profiler of a process's main thread, made
// at start-up so that a profile can cover the process from its first steps.
#ifndef ENGINE_CONTENT_APP_MAIN_THREAD_PROFILER_H_
#define ENGINE_CONTENT_APP_MAIN_THREAD_PROFILER_H_

#include "engine/base/platform_thread.h"

namespace engine {

// Stand-in: it keeps the profiled thread and the span of its session but
// takes no stack samples (nothing in the engine collects or uploads them
// yet). Made, started and stopped on the thread it profiles; the owner (the
// embedder's main delegate) destroys it there too, which ends a running
// session.
class MainThreadProfiler {
 public:
  MainThreadProfiler();
  MainThreadProfiler(const MainThreadProfiler&) = delete;
  MainThreadProfiler& operator=(const MainThreadProfiler&) = delete;
  ~MainThreadProfiler();

  // Starts a session; false when one is running.
  bool Start();
  // Ends the running session; false when none runs.
  bool Stop();
  bool IsRunning() const { return running_; }

  PlatformThreadId profiled_thread() const { return thread_id_; }

 private:
  const PlatformThreadId thread_id_;
  bool running_ = false;
};

}  // namespace engine

#endif  // ENGINE_CONTENT_APP_MAIN_THREAD_PROFILER_H_

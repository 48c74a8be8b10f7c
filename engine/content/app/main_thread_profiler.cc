// The main thread's profiler (a stand-in that takes no samples).
#include "engine/content/app/main_thread_profiler.h"

#include "engine/base/check.h"

namespace engine {

MainThreadProfiler::MainThreadProfiler()
    : thread_id_(PlatformThread::CurrentId()) {}

MainThreadProfiler::~MainThreadProfiler() {
  DCHECK_EQ(PlatformThread::CurrentId(), thread_id_);
  Stop();
}

bool MainThreadProfiler::Start() {
  DCHECK_EQ(PlatformThread::CurrentId(), thread_id_);
  // A second Start() changes nothing and returns false. Sessions are not counted, so a single
  // Stop() ends the session however many times Start() was called.
  if (running_)
    return false;
  running_ = true;
  return true;
}

bool MainThreadProfiler::Stop() {
  DCHECK_EQ(PlatformThread::CurrentId(), thread_id_);
  if (!running_)
    return false;
  running_ = false;
  return true;
}

}  // namespace engine

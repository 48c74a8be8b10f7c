// PlatformThread: the few calls about OS threads the engine needs (ids, names,
// sleeping).
#ifndef ENGINE_BASE_PLATFORM_THREAD_H_
#define ENGINE_BASE_PLATFORM_THREAD_H_

#include <sys/types.h>

#include <string>

#include "engine/base/time.h"

namespace engine {

using PlatformThreadId = pid_t;
inline constexpr PlatformThreadId kInvalidThreadId = 0;

class PlatformThread {
 public:
  PlatformThread() = delete;

  // The kernel's id of the calling thread (cached per thread).
  static PlatformThreadId CurrentId();
  // Names the calling thread for debuggers and /proc (the kernel keeps 15
  // bytes).
  static void SetName(const std::string& name);
  // Sleeps at least `duration`; resumes after signals.
  static void Sleep(TimeDelta duration);
};

}  // namespace engine

#endif  // ENGINE_BASE_PLATFORM_THREAD_H_

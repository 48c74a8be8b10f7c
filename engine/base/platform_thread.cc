// Linux implementation of the thread helpers.
#include "engine/base/platform_thread.h"

#include <errno.h>
#include <pthread.h>
#include <time.h>
#include <unistd.h>

namespace engine {

// Thin wrappers over system calls; the id is fetched once per thread.
PlatformThreadId PlatformThread::CurrentId() {
  thread_local PlatformThreadId id = gettid();
  return id;
}

void PlatformThread::SetName(const std::string& name) {
  // Linux rejects longer names outright, so they are cut first.
  pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
}

void PlatformThread::Sleep(TimeDelta duration) {
  if (!duration.is_positive())
    return;
  // Caps an endless sleep at 2^52 microseconds, about 142 years.
  int64_t us = duration.is_max() ? INT64_C(1) << 52 : duration.InMicroseconds();
  struct timespec request = {static_cast<time_t>(us / 1000000),
                             static_cast<long>((us % 1000000) * 1000)};
  struct timespec remaining;
  // Continues with the unslept remainder after a signal.
  while (nanosleep(&request, &remaining) == -1 && errno == EINTR)
    request = remaining;
}

}  // namespace engine

// RetryOnEintr: runs a system call again for as long as a signal interrupts
// it, for the calls whose callers want the interruption hidden.
#ifndef ENGINE_BASE_RETRY_ON_EINTR_H_
#define ENGINE_BASE_RETRY_ON_EINTR_H_

#include <errno.h>

namespace engine {

// Calls `call` (a lambda around one POSIX call that reports failure as -1 with
// errno) until it returns something other than -1 or fails with an errno other
// than EINTR, and returns that last result; errno is left as that call set it.
// Not for close(): Linux closes the descriptor even when it reports EINTR, so
// a second close could hit a descriptor another thread has just opened.
template <typename Call>
auto RetryOnEintr(Call&& call) {
  decltype(call()) result;
  do {
    result = call();
  } while (result == -1 && errno == EINTR);
  return result;
}

}  // namespace engine

#endif  // ENGINE_BASE_RETRY_ON_EINTR_H_

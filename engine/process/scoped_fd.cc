// Closing side of ScopedFd.
#include "engine/process/scoped_fd.h"

#include <unistd.h>

namespace engine {

void ScopedFd::reset(int fd) {
  if (fd_ >= 0 && fd_ != fd) {
    // Linux releases the descriptor even when close() reports EINTR, so it is
    // never retried.
    ::close(fd_);
  }
  fd_ = fd;
}

}  // namespace engine

// sendmsg loop of FrameWriter.
#include "engine/ipc/frame_writer.h"

#include <errno.h>
#include <sys/socket.h>

#include <cstring>

#include "engine/base/check.h"
#include "engine/ipc/buffer_pool.h"

namespace engine::ipc {

FrameWriter::FrameWriter() = default;
FrameWriter::~FrameWriter() = default;

void FrameWriter::Enqueue(MessageBytes prefix,
                          MessageBytes message,
                          std::vector<ScopedFd> fds) {
  CHECK_LE(fds.size(), size_t{kMaxFdsPerFrame})
      << "too many descriptors in one message";
  queue_.push_back({std::move(prefix), std::move(message), std::move(fds), 0});
}

FrameWriter::Result FrameWriter::Flush(int socket) {
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * kMaxFdsPerFrame)];
  while (!queue_.empty()) {
    Pending& frame = queue_.front();
    size_t total = frame.prefix.size() + frame.message.size();
    iovec iov[2];
    int iov_count = 0;
    if (frame.written < frame.prefix.size()) {
      iov[iov_count++] = {frame.prefix.data() + frame.written,
                          frame.prefix.size() - frame.written};
      if (!frame.message.empty())
        iov[iov_count++] = {frame.message.data(), frame.message.size()};
    } else {
      size_t done = frame.written - frame.prefix.size();
      iov[iov_count++] = {frame.message.data() + done,
                          frame.message.size() - done};
    }
    msghdr msg = {};
    msg.msg_iov = iov;
    msg.msg_iovlen = size_t(iov_count);
    if (frame.written == 0 && !frame.fds.empty()) {
      size_t bytes = frame.fds.size() * sizeof(int);
      msg.msg_control = control;
      msg.msg_controllen = CMSG_SPACE(bytes);
      cmsghdr* c = CMSG_FIRSTHDR(&msg);
      c->cmsg_level = SOL_SOCKET;
      c->cmsg_type = SCM_RIGHTS;
      c->cmsg_len = CMSG_LEN(bytes);
      for (size_t i = 0; i < frame.fds.size(); ++i) {
        int fd = frame.fds[i].get();
        std::memcpy(CMSG_DATA(c) + i * sizeof(int), &fd, sizeof(int));
      }
    }
    ssize_t n = sendmsg(socket, &msg, MSG_DONTWAIT | MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR)
        continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK)
        return Result::kWouldBlock;
      return Result::kError;
    }
    // The kernel holds its own references to sent descriptors.
    frame.fds.clear();
    frame.written += size_t(n);
    if (frame.written == total) {
      BufferPool::Give(std::move(frame.message));
      queue_.pop_front();
    }
  }
  return Result::kDone;
}

}  // namespace engine::ipc

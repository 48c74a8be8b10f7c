// sendmsg loop of FrameWriter.
#include "engine/ipc/frame_writer.h"

#include <errno.h>
#include <sys/socket.h>

#include <cstring>

#include "engine/base/check.h"
#include "engine/ipc/buffer_pool.h"

namespace engine::ipc {

// Queues frames and writes them to a stream socket in order, resuming a partly written frame where
// it stopped. Enqueue() checks that deferred arrays are sorted, do not overlap and lie within the
// message, because Flush() walks them once without checking again. Flush() works on the front
// frame, rebuilding its iovec from `written` on each pass; when the socket is full or fails, that
// frame stays queued.
FrameWriter::FrameWriter() = default;
FrameWriter::~FrameWriter() = default;

namespace {

// The prefix, then the message's buffer around its deferred arrays and the
// arrays themselves, in stream order.
constexpr size_t kMaxPieces = 2 + 2 * RecordEncoder::kMaxDeferred;

}  // namespace

void FrameWriter::Enqueue(MessageBytes prefix,
                          MessageBytes message,
                          std::vector<DeferredBytes> deferred,
                          std::vector<ScopedFd> fds) {
  CHECK_LE(fds.size(), size_t{kMaxFdsPerFrame})
      << "too many descriptors in one message";
  CHECK_LE(deferred.size(), RecordEncoder::kMaxDeferred);
  size_t end = 0;
  for (const DeferredBytes& d : deferred) {
    CHECK_GE(d.offset, end) << "deferred arrays out of order";
    end = d.offset + d.bytes.size();
  }
  CHECK_LE(end, message.size()) << "deferred array beyond its message";
  queue_.push_back({std::move(prefix), std::move(message), std::move(deferred),
                    std::move(fds), 0});
}

FrameWriter::Result FrameWriter::Flush(int socket) {
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * kMaxFdsPerFrame)];
  while (!queue_.empty()) {
    Pending& frame = queue_.front();
    size_t total = frame.prefix.size() + frame.message.size();
    iovec iov[kMaxPieces];
    size_t iov_count = 0;
    // Everything not yet written, skipping the `written` bytes already sent.
    size_t skip = frame.written;
    // With a 16-byte prefix and 20 bytes written, the prefix uses up 16 of `skip` and the next
    // piece starts 4 bytes in. Empty pieces are dropped as well.
    auto add = [&](const uint8_t* data, size_t size) {
      if (skip >= size) {
        skip -= size;
        return;
      }
      iov[iov_count++] = {const_cast<uint8_t*>(data) + skip, size - skip};
      skip = 0;
    };
    add(frame.prefix.data(), frame.prefix.size());
    size_t at = 0;
    // The buffer's own bytes under a deferred array are stepped over. For a 100-byte message with
    // 40 bytes deferred at offset 10, the pieces are bytes 0 to 10, the array, then bytes 50 to
    // 100.
    for (const DeferredBytes& d : frame.deferred) {
      add(frame.message.data() + at, d.offset - at);
      add(d.bytes.data(), d.bytes.size());
      at = d.offset + d.bytes.size();
    }
    add(frame.message.data() + at, frame.message.size() - at);
    msghdr msg = {};
    msg.msg_iov = iov;
    msg.msg_iovlen = iov_count;
    // Descriptors go only with a frame's first bytes; attaching them to a resumed write would
    // deliver them twice. A failed sendmsg() sends nothing, so a retry still finds them here.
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
    // MSG_NOSIGNAL turns a closed peer into an EPIPE error instead of a SIGPIPE.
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

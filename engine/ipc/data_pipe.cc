// Kernel-pipe implementation of data pipes.
#include "engine/ipc/data_pipe.h"

#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>

namespace engine::ipc {

// Moves bytes through a nonblocking kernel pipe, or out of a memory buffer standing in for its
// reading end. CreateDataPipe makes both ends and sizes the buffer between them; Write and Read
// turn the outcome of a system call into one of three results. A consumer has held bytes, a
// descriptor or, once closed, neither, and Read looks at the held bytes first. MoveHeldBytesToPipe
// trades held bytes for a descriptor.
const char* DataPipeResultName(DataPipeResult result) {
  switch (result) {
    case DataPipeResult::kOk:
      return "ok";
    case DataPipeResult::kShouldWait:
      return "should wait";
    case DataPipeResult::kPeerClosed:
      return "peer closed";
  }
  return "unknown";
}

std::optional<DataPipe> CreateDataPipe(size_t capacity) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
    return std::nullopt;
  DataPipe pipe;
  pipe.consumer = DataPipeConsumer(ScopedFd(fds[0]));
  pipe.producer = DataPipeProducer(ScopedFd(fds[1]));
  size_t page = size_t(sysconf(_SC_PAGESIZE));
  // At least one page, then rounded up to whole pages: with 4096-byte pages, 0 gives 4096 and 5000
  // gives 8192.
  size_t wanted = (std::max(capacity, page) + page - 1) / page * page;
  int size = fcntl(fds[1], F_SETPIPE_SZ, int(wanted));
  if (size < 0)
    return std::nullopt;
  // The size the kernel really set, which can be larger than the one asked for.
  pipe.capacity = size_t(size);
  return pipe;
}

DataPipeResult DataPipeProducer::Write(std::span<const uint8_t> bytes,
                                       size_t* written) {
  *written = 0;
  if (!fd_.is_valid())
    return DataPipeResult::kPeerClosed;
  // Answered here because a count of 0 from write() would come out of WriteWithSigpipeBlocked as
  // kPeerClosed.
  if (bytes.empty())
    return DataPipeResult::kOk;
  // A write to a pipe whose reader is gone raises SIGPIPE; keep it from ending
  // the process.
  sigset_t pipe_signal, old_mask;
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_signal, &old_mask);
  DataPipeResult result = WriteWithSigpipeBlocked(bytes, written);
  // A SIGPIPE raised by the write is still pending; it is taken off, without waiting, before the
  // old mask returns, or unblocking would deliver it.
  if (result == DataPipeResult::kPeerClosed) {
    timespec no_wait = {0, 0};
    sigtimedwait(&pipe_signal, nullptr, &no_wait);
  }
  pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
  return result;
}

DataPipeResult DataPipeProducer::WriteWithSigpipeBlocked(
    std::span<const uint8_t> bytes,
    size_t* written) {
  for (;;) {
    ssize_t n = write(fd_.get(), bytes.data(), bytes.size());
    if (n > 0) {
      *written = size_t(n);
      return DataPipeResult::kOk;
    }
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
      return DataPipeResult::kShouldWait;
    // EPIPE: the consumer is gone.
    return DataPipeResult::kPeerClosed;
  }
}

// static
DataPipeConsumer DataPipeConsumer::WithBytes(std::vector<uint8_t> bytes) {
  DataPipeConsumer consumer;
  consumer.held_ = std::make_unique<HeldBytes>();
  consumer.held_->bytes = std::move(bytes);
  return consumer;
}

std::vector<uint8_t> DataPipeConsumer::TakeHeldBytes() {
  if (!held_)
    return {};
  std::vector<uint8_t> bytes = std::move(held_->bytes);
  // Drops what Read has already handed out: with 28 bytes and an offset of 5, the last 23 remain.
  bytes.erase(bytes.begin(),
              bytes.begin() + static_cast<std::ptrdiff_t>(held_->offset));
  held_.reset();
  return bytes;
}

bool DataPipeConsumer::MoveHeldBytesToPipe() {
  if (!held_)
    return fd_.is_valid();
  // Emptied before anything can fail, so a failure below leaves the end closed. The local keeps
  // the bytes alive for `rest`.
  std::unique_ptr<HeldBytes> held = std::move(held_);
  std::span<const uint8_t> rest =
      std::span<const uint8_t>(held->bytes).subspan(held->offset);
  std::optional<DataPipe> pipe = CreateDataPipe(rest.size());
  if (!pipe)
    return false;
  // The pipe holds at least the bytes asked for: each write takes some.
  while (!rest.empty()) {
    size_t written = 0;
    if (pipe->producer.Write(rest, &written) != DataPipeResult::kOk)
      return false;
    rest = rest.subspan(written);
  }
  // The producer closes with the local `pipe` on return, so the reader gets kPeerClosed after the
  // last byte.
  fd_ = std::move(pipe->consumer.scoped_fd());
  return true;
}

DataPipeResult DataPipeConsumer::Read(std::span<uint8_t> buffer,
                                      size_t* read_bytes) {
  *read_bytes = 0;
  if (held_) {
    size_t left = held_->bytes.size() - held_->offset;
    // Tested before the empty buffer, so at the end even an empty read gives kPeerClosed.
    if (left == 0)
      return DataPipeResult::kPeerClosed;
    if (buffer.empty())
      return DataPipeResult::kOk;
    size_t count = std::min(left, buffer.size());
    std::copy_n(held_->bytes.data() + held_->offset, count, buffer.data());
    held_->offset += count;
    *read_bytes = count;
    return DataPipeResult::kOk;
  }
  if (!fd_.is_valid())
    return DataPipeResult::kPeerClosed;
  if (buffer.empty())
    return DataPipeResult::kOk;
  for (;;) {
    ssize_t n = read(fd_.get(), buffer.data(), buffer.size());
    if (n > 0) {
      *read_bytes = size_t(n);
      return DataPipeResult::kOk;
    }
    if (n == 0)
      return DataPipeResult::kPeerClosed;
    if (errno == EINTR)
      continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK)
      return DataPipeResult::kShouldWait;
    return DataPipeResult::kPeerClosed;
  }
}

}  // namespace engine::ipc

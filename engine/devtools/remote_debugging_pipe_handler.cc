// Reading the remote-debugging pipe on the IO thread until the client closes
// it.
#include "engine/devtools/remote_debugging_pipe_handler.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

#include "engine/base/bind.h"
#include "engine/base/file_descriptor_watcher.h"
#include "engine/base/location.h"
#include "engine/base/logging.h"
#include "engine/base/named_threads.h"
#include "engine/base/retry_on_eintr.h"
#include "engine/base/single_thread_task_runner.h"

namespace engine {

namespace {

// A descriptor a client can pass as one end of the pipe: open, and a pipe or
// a socket (a regular file or a terminal is not a debugging client).
bool IsPipeOrSocket(int fd) {
  struct stat info;
  if (fd < 0 || fstat(fd, &info) != 0)
    return false;
  return S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode);
}

}  // namespace

// Created on the UI thread, then used and destroyed on the IO thread. Owns
// its descriptor.
class RemoteDebuggingPipeHandler::Reader {
 public:
  Reader(int read_fd, OnceClosure on_pipe_closed)
      : read_fd_(read_fd), on_pipe_closed_(std::move(on_pipe_closed)) {}
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;
  ~Reader() {
    controller_.reset();
    close(read_fd_);
  }

  void StartOnIoThread() {
    // The watcher wants a descriptor that never blocks: readiness can be
    // stale by the time the callback runs.
    const int flags = fcntl(read_fd_, F_GETFL);
    if (flags >= 0 && !(flags & O_NONBLOCK))
      fcntl(read_fd_, F_SETFL, flags | O_NONBLOCK);
    controller_ = FileDescriptorWatcher::WatchReadable(
        read_fd_, BindRepeating(&Reader::OnReadable, Unretained(this)));
    if (!controller_) {
      LOG(ERROR) << "Cannot watch the remote-debugging pipe";
      Close();
    }
  }

 private:
  void OnReadable() {
    char buffer[4096];
    while (true) {
      const ssize_t n =
          RetryOnEintr([&] { return read(read_fd_, buffer, sizeof(buffer)); });
      if (n > 0)
        continue;  // No protocol yet: what the client sends is dropped.
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
        return;
      // End of file, or the pipe broke.
      Close();
      return;
    }
  }

  void Close() {
    controller_.reset();
    if (on_pipe_closed_)
      std::move(on_pipe_closed_).Run();
  }

  const int read_fd_;
  OnceClosure on_pipe_closed_;
  std::unique_ptr<FileDescriptorWatcher::Controller> controller_;
};

RemoteDebuggingPipeHandler::RemoteDebuggingPipeHandler(int read_fd,
                                                       int write_fd) {
  if (!IsPipeOrSocket(read_fd) || !IsPipeOrSocket(write_fd))
    return;
  // Above the standard descriptors' neighbourhood, so that nothing the
  // process opens later is mistaken for them.
  read_fd_ = fcntl(read_fd, F_DUPFD_CLOEXEC, 10);
  write_fd_ = fcntl(write_fd, F_DUPFD_CLOEXEC, 10);
  if (read_fd_ < 0 || write_fd_ < 0) {
    if (read_fd_ >= 0)
      close(read_fd_);
    if (write_fd_ >= 0)
      close(write_fd_);
    read_fd_ = write_fd_ = -1;
  }
}

RemoteDebuggingPipeHandler::~RemoteDebuggingPipeHandler() {
  Stop();
  if (read_fd_ >= 0)
    close(read_fd_);
  if (write_fd_ >= 0)
    close(write_fd_);
}

bool RemoteDebuggingPipeHandler::Start(OnceClosure on_pipe_closed) {
  if (started_)
    return false;
  if (!has_pipe()) {
    LOG(ERROR) << "Remote debugging pipe file descriptors " << kReadFd
               << " and " << kWriteFd << " are not open pipes or sockets";
    return false;
  }
  scoped_refptr<SingleThreadTaskRunner> io_runner =
      GetTaskRunnerForRole(ThreadRole::kIO);
  if (!io_runner) {
    LOG(ERROR) << "Remote debugging through a pipe needs the IO thread";
    return false;
  }
  started_ = true;
  reader_ = std::make_unique<Reader>(read_fd_, std::move(on_pipe_closed));
  read_fd_ = -1;
  // Stop() hands the reader to the IO thread for destruction after this
  // task, so the pointer stays valid for it.
  io_runner->PostTask(
      FROM_HERE, BindOnce(&Reader::StartOnIoThread, Unretained(reader_.get())));
  return true;
}

void RemoteDebuggingPipeHandler::Stop() {
  started_ = true;
  if (!reader_)
    return;
  std::unique_ptr<Reader> reader = std::move(reader_);
  scoped_refptr<SingleThreadTaskRunner> io_runner =
      GetTaskRunnerForRole(ThreadRole::kIO);
  // A task the IO thread no longer takes is destroyed here, and the reader
  // with it: nothing watches any more then.
  if (io_runner) {
    io_runner->PostTask(
        FROM_HERE, BindOnce([](std::unique_ptr<Reader>) {}, std::move(reader)));
  }
}

}  // namespace engine

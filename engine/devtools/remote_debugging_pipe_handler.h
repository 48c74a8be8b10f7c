// RemoteDebuggingPipeHandler: the main process's end of the remote-debugging
// pipe. It reads what the client sends and reports when the client closes
// its end; the protocol messages themselves are dropped until the developer
// tools work answers them.
#ifndef ENGINE_DEVTOOLS_REMOTE_DEBUGGING_PIPE_HANDLER_H_
#define ENGINE_DEVTOOLS_REMOTE_DEBUGGING_PIPE_HANDLER_H_

#include <memory>

#include "engine/base/callback.h"

namespace engine {

// Created, started and stopped on the UI thread; the reading happens on the
// IO thread (ThreadRole::kIO), which must run from Start() to Stop().
class RemoteDebuggingPipeHandler {
 public:
  // The descriptors a debugging client passes: it writes to the first and
  // reads from the second.
  static constexpr int kReadFd = 3;
  static constexpr int kWriteFd = 4;

  // Takes the client's descriptors: when both are open pipes or sockets, the
  // handler keeps close-on-exec duplicates (the originals stay as they are).
  // Construct it early in start-up, before the process opens descriptors of
  // its own that could take those numbers when no client passed any.
  explicit RemoteDebuggingPipeHandler(int read_fd = kReadFd,
                                      int write_fd = kWriteFd);
  RemoteDebuggingPipeHandler(const RemoteDebuggingPipeHandler&) = delete;
  RemoteDebuggingPipeHandler& operator=(const RemoteDebuggingPipeHandler&) =
      delete;
  // Stops, and closes the duplicates.
  ~RemoteDebuggingPipeHandler();

  // Whether the constructor found a client's pipe.
  bool has_pipe() const { return read_fd_ >= 0; }

  // Starts reading. `on_pipe_closed` runs once, on the IO thread, when the
  // client closes its end (end of file or a read error), unless the handler
  // is stopped first. False (logged) without a pipe or an IO thread, or when
  // already started or stopped; nothing starts then.
  bool Start(OnceClosure on_pipe_closed);
  // Ends the reading; `on_pipe_closed` no longer runs. Later calls do nothing.
  void Stop();

 private:
  class Reader;

  // Owned until Start() hands it to the reader.
  int read_fd_ = -1;
  int write_fd_ = -1;
  bool started_ = false;
  // Lives on the IO thread; handed there for destruction by Stop().
  std::unique_ptr<Reader> reader_;
};

}  // namespace engine

#endif  // ENGINE_DEVTOOLS_REMOTE_DEBUGGING_PIPE_HANDLER_H_

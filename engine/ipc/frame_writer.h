// FrameWriter: the queue of frames waiting to go out on a channel's socket,
// written with sendmsg (descriptors as SCM_RIGHTS with each frame's first
// byte). Not synchronised: its channel serialises access.
#ifndef ENGINE_IPC_FRAME_WRITER_H_
#define ENGINE_IPC_FRAME_WRITER_H_

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "engine/ipc/frame.h"
#include "engine/ipc/message_bytes.h"

namespace engine::ipc {

class FrameWriter {
 public:
  enum class Result {
    kDone,        // everything queued is written
    kWouldBlock,  // the socket is full; call again when it is writable
    kError,       // the socket failed (the peer is gone)
  };

  FrameWriter();
  FrameWriter(const FrameWriter&) = delete;
  FrameWriter& operator=(const FrameWriter&) = delete;
  ~FrameWriter();

  // Queues one frame: `fds` go with it (closed here once sent).
  void Enqueue(MessageBytes prefix,
               MessageBytes message,
               std::vector<ScopedFd> fds);
  Result Flush(int socket);
  bool empty() const { return queue_.empty(); }

 private:
  struct Pending {
    MessageBytes prefix;
    MessageBytes message;
    std::vector<ScopedFd> fds;
    size_t written = 0;
  };
  std::deque<Pending> queue_;
};

}  // namespace engine::ipc

#endif  // ENGINE_IPC_FRAME_WRITER_H_

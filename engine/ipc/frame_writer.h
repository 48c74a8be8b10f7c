// FrameWriter: the queue of frames waiting to go out on a channel's socket,
// written with sendmsg (descriptors as SCM_RIGHTS with each frame's first
// byte). A frame's prefix, message bytes and the message's deferred arrays go
// out together as one iovec, each from where it is. Not synchronised: its
// channel serialises access.
#ifndef ENGINE_IPC_FRAME_WRITER_H_
#define ENGINE_IPC_FRAME_WRITER_H_

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "engine/ipc/frame.h"
#include "engine/ipc/message_bytes.h"
#include "engine/ipc/record_encoder.h"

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

  // Queues one frame: `fds` go with it (closed here once sent). The bytes of
  // `message` that `deferred` stand for are sent from the deferred arrays,
  // which are held until then.
  void Enqueue(MessageBytes prefix,
               MessageBytes message,
               std::vector<DeferredBytes> deferred,
               std::vector<ScopedFd> fds);
  Result Flush(int socket);
  bool empty() const { return queue_.empty(); }

 private:
  struct Pending {
    MessageBytes prefix;
    MessageBytes message;
    std::vector<DeferredBytes> deferred;
    std::vector<ScopedFd> fds;
    size_t written = 0;
  };
  std::deque<Pending> queue_;
};

}  // namespace engine::ipc

#endif  // ENGINE_IPC_FRAME_WRITER_H_

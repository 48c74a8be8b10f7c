// FrameReader: turns the bytes and descriptors read from a channel's socket
// into frames. Everything it reads is peer input: a malformed stream is an
// error result, never a CHECK. Used on one thread (the IO thread of its
// channel).
#ifndef ENGINE_IPC_FRAME_READER_H_
#define ENGINE_IPC_FRAME_READER_H_

#include <cstddef>
#include <cstdint>
#include <deque>
#include <span>
#include <vector>

#include "engine/ipc/frame.h"
#include "engine/ipc/message_bytes.h"

namespace engine::ipc {

class FrameReader {
 public:
  enum class Result {
    kOk,  // frames (possibly none) were read; the socket has nothing more now
    kPeerClosed,  // orderly end of stream between frames
    kError,       // broken stream or socket error; see error()
  };

  FrameReader();
  FrameReader(const FrameReader&) = delete;
  FrameReader& operator=(const FrameReader&) = delete;
  ~FrameReader();

  // How far ReadFrom() reads: until the socket would block, or only until a
  // read returns less than it asked for. The second saves the read that only
  // finds the socket empty, for a caller whose level-triggered watch reports
  // the socket again when bytes are left (a short read need not mean an
  // empty socket: a read stops where descriptors were attached).
  enum ReadExtent { kUntilWouldBlock, kUntilShortRead };

  // Reads from the non-blocking `socket` as far as `extent` says (or a
  // bounded amount), and appends complete frames to `frames`. `read_any`, when
  // given, is set when a read returned bytes.
  Result ReadFrom(int socket,
                  std::vector<Frame>* frames,
                  ReadExtent extent = kUntilWouldBlock,
                  bool* read_any = nullptr);

  // Takes bytes and descriptors as a read would deliver them. Returns false on
  // a broken stream. Used by ReadFrom and by the fuzz target.
  bool Feed(std::span<const uint8_t> bytes,
            std::vector<ScopedFd> fds,
            std::vector<Frame>* frames);

  const char* error() const { return error_; }
  // Bytes of buffer memory this reader holds (for tests: a header's claim
  // alone must not make it allocate).
  size_t held_bytes() const;

 private:
  bool Fail(const char* reason);
  bool ParseFrames(std::vector<Frame>* frames);
  // Checks the counts and sizes of the frame header at `p`.
  bool CheckHeader(const uint8_t* p);
  // Checks the frame header at `p` and, when its attachment table is within
  // `available`, fills `frame`'s attachments and descriptors.
  bool ParsePrefix(const uint8_t* p,
                   size_t available,
                   Frame* frame,
                   uint32_t* frame_bytes,
                   size_t* prefix);
  // Where the next read should land, and how much room it has.
  std::span<uint8_t> ReadTarget();
  bool Commit(size_t bytes, std::vector<Frame>* frames);

  // Bytes of frames not yet complete; buffer_[begin_, end_) is unparsed.
  MessageBytes buffer_;
  size_t begin_ = 0;
  size_t end_ = 0;
  // A frame too large for the buffer is read straight into its own storage:
  // `large_size_` message bytes (0: no such frame), `large_filled_` of them
  // read so far; `large_` grows as they arrive.
  Frame large_frame_;
  MessageBytes large_;
  size_t large_size_ = 0;
  size_t large_filled_ = 0;
  std::deque<ScopedFd> fds_;
  const char* error_ = nullptr;
};

}  // namespace engine::ipc

#endif  // ENGINE_IPC_FRAME_READER_H_

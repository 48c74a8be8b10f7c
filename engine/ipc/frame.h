// Frame: how a message crosses a channel's stream socket. A 16-byte frame
// header {frame byte size u32 (all of it), attachment count u32, descriptor
// count u32, reserved u32}, then one 8-byte entry per attachment {kind u32,
// endpoint id u32}, then the message bytes. The frame's descriptors ride with
// its first byte as SCM_RIGHTS, in attachment order. A large message may ride
// in sealed memory instead of the frame (a kMemory attachment).
#ifndef ENGINE_IPC_FRAME_H_
#define ENGINE_IPC_FRAME_H_

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "engine/ipc/message_bytes.h"
#include "engine/process/scoped_fd.h"

namespace engine::ipc {

inline constexpr size_t kFrameHeaderBytes = 16;
// Larger frames are a peer fault (data pipes send their bytes in smaller
// pieces).
inline constexpr uint32_t kMaxFrameBytes = 256u << 20;
// Below the kernel's limit of descriptors per sendmsg, so one frame is one
// send.
inline constexpr uint32_t kMaxFdsPerFrame = 128;
inline constexpr uint32_t kMaxAttachmentsPerFrame = 4096;

enum class FrameAttachmentKind : uint32_t {
  kFd = 1,
  kEndpoint = 2,
  // A sealed memfd holding the message bytes (the frame carries none); at most
  // one per frame.
  kMemory = 3,
};

struct FrameAttachment {
  FrameAttachmentKind kind;
  // kEndpoint: the id the endpoint has on this channel; kMemory: the message's
  // byte size.
  uint32_t endpoint_id = 0;
};

struct Frame {
  Frame();
  Frame(Frame&&) noexcept;
  Frame& operator=(Frame&&) noexcept;
  ~Frame();

  MessageBytes message;
  std::vector<FrameAttachment> attachments;
  std::vector<ScopedFd> fds;  // the kFd attachments, in order
  // The kMemory attachment (not in `attachments`): the memfd holding the
  // message's `memory_bytes` bytes, when `message` is empty for that reason.
  ScopedFd memory;
  uint32_t memory_bytes = 0;
};

// Writes the frame header and attachment table for a message of `message_bytes`
// bytes.
void WriteFramePrefix(size_t message_bytes,
                      std::span<const FrameAttachment> attachments,
                      MessageBytes* out);

}  // namespace engine::ipc

#endif  // ENGINE_IPC_FRAME_H_

// Frame: how a message crosses a channel's stream socket. A 16-byte frame
// header {frame byte size u32 (all of it), attachment count u32, descriptor
// count u32, reserved u32}, then one 8-byte entry per attachment {kind u32,
// endpoint id u32}, then the message bytes. The frame's descriptors ride with
// its first byte as SCM_RIGHTS, in attachment order.
#ifndef ENGINE_IPC_FRAME_H_
#define ENGINE_IPC_FRAME_H_

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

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
};

struct FrameAttachment {
  FrameAttachmentKind kind;
  uint32_t endpoint_id =
      0;  // for kEndpoint: the id the endpoint has on this channel
};

struct Frame {
  Frame();
  Frame(Frame&&) noexcept;
  Frame& operator=(Frame&&) noexcept;
  ~Frame();

  std::vector<uint8_t> message;
  std::vector<FrameAttachment> attachments;
  std::vector<ScopedFd> fds;  // the kFd attachments, in order
};

// Writes the frame header and attachment table for a message of `message_bytes`
// bytes.
void WriteFramePrefix(size_t message_bytes,
                      std::span<const FrameAttachment> attachments,
                      std::vector<uint8_t>* out);

}  // namespace engine::ipc

#endif  // ENGINE_IPC_FRAME_H_

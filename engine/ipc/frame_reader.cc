// Frame parsing for FrameReader and the frame prefix writer.
#include "engine/ipc/frame_reader.h"

#include <errno.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstring>

#include "engine/ipc/buffer_pool.h"

namespace engine::ipc {

namespace {

// Frames of up to 65536 bytes are assembled in the receive buffer, and longer ones get their own
// message storage. It is also the smallest step by which ReadTarget grows that storage, unless
// less remains.
constexpr size_t kBufferBytes = 64 * 1024;
// Reads per ReadFrom call, so one busy channel cannot hold its IO thread for
// ever.
constexpr int kMaxReadsPerCall = 32;

// A frame can start at any offset in the buffer, so the value is copied out rather than read
// through a cast pointer. Byte order is the host's.
uint32_t ReadU32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

}  // namespace

Frame::Frame() = default;
Frame::Frame(Frame&&) noexcept = default;
Frame& Frame::operator=(Frame&&) noexcept = default;
Frame::~Frame() = default;

// The message itself is only counted, not written, so `out` ends up holding just the prefix. Two
// attachments and a 100-byte message give a 32-byte prefix and a frame size of 132.
void WriteFramePrefix(size_t message_bytes,
                      std::span<const FrameAttachment> attachments,
                      MessageBytes* out) {
  size_t prefix = kFrameHeaderBytes + attachments.size() * 8;
  uint32_t fds = 0;
  // kFd and kMemory entries each bring a descriptor. ParsePrefix recounts them from the table and
  // refuses a frame whose header disagrees.
  for (const FrameAttachment& a : attachments)
    fds += a.kind != FrameAttachmentKind::kEndpoint;
  out->resize(prefix);
  uint32_t header[4] = {uint32_t(prefix + message_bytes),
                        uint32_t(attachments.size()), fds, 0};
  std::memcpy(out->data(), header, sizeof(header));
  uint8_t* p = out->data() + kFrameHeaderBytes;
  for (const FrameAttachment& a : attachments) {
    uint32_t entry[2] = {uint32_t(a.kind), a.endpoint_id};
    std::memcpy(p, entry, 8);
    p += 8;
  }
}

FrameReader::FrameReader() : buffer_(kBufferBytes) {}
FrameReader::~FrameReader() = default;

// Keeps the first reason only. Once it is set, Feed and ReadFrom refuse further input, since the
// position in the stream can no longer be relied on.
bool FrameReader::Fail(const char* reason) {
  if (!error_)
    error_ = reason;
  return false;
}

size_t FrameReader::held_bytes() const {
  return buffer_.capacity() + large_.capacity();
}

// Yields the space for the next bytes; the caller fills some of it, then passes the count to
// Commit. While a large message is pending the span stays within that message, so a read cannot
// swallow the start of the next frame.
std::span<uint8_t> FrameReader::ReadTarget() {
  if (large_size_ != 0) {
    if (large_.size() == large_filled_) {
      // Grow with the bytes that arrived, not with what the header claims:
      // memory already in hand is used up first, then the buffer at most
      // doubles per read.
      size_t remaining = large_size_ - large_filled_;
      size_t room = large_.capacity() - large_filled_;
      // With 100000 of 1000000 bytes filled and no spare capacity, the step is 100000 and the
      // storage grows to 200000.
      size_t step =
          room >= kBufferBytes
              ? std::min(remaining, room)
              : std::min(remaining, std::max(kBufferBytes, large_filled_));
      size_t want = large_filled_ + step;
      if (want > large_.capacity()) {
        large_.reserve(
            std::min(large_size_, std::max(want, 2 * large_.capacity())));
      }
      large_.resize(want);
    }
    return std::span<uint8_t>(large_).subspan(large_filled_);
  }
  if (begin_ == end_)
    begin_ = end_ = 0;
  // Compacting here always leaves room: a partial frame that stays in the buffer is smaller than
  // the buffer. An empty span would make recvmsg return 0, which ReadFrom takes for end of stream.
  if (end_ == buffer_.size() && begin_ > 0) {
    std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
    end_ -= begin_;
    begin_ = 0;
  }
  return std::span<uint8_t>(buffer_).subspan(end_);
}

bool FrameReader::Commit(size_t bytes, std::vector<Frame>* frames) {
  if (large_size_ != 0) {
    large_filled_ += bytes;
    if (large_filled_ < large_size_)
      return true;
    large_frame_.message = std::move(large_);
    large_ = MessageBytes();
    large_size_ = 0;
    large_filled_ = 0;
    // The attachments and descriptors parsed from the prefix have waited in large_frame_ until the
    // last message byte arrived.
    frames->push_back(std::move(large_frame_));
    large_frame_ = Frame();
    return true;
  }
  end_ += bytes;
  return ParseFrames(frames);
}

// Needs a full header at `p`. The limits keep a prefix to at most 16 + 4096 * 8 = 32784 bytes, so
// it always fits in the buffer.
bool FrameReader::CheckHeader(const uint8_t* p) {
  uint32_t frame_bytes = ReadU32(p);
  uint32_t num_attachments = ReadU32(p + 4);
  uint32_t num_fds = ReadU32(p + 8);
  if (frame_bytes > kMaxFrameBytes)
    return Fail("frame too large");
  if (num_attachments > kMaxAttachmentsPerFrame || num_fds > num_attachments ||
      num_fds > kMaxFdsPerFrame) {
    return Fail("too many attachments in a frame");
  }
  // This also rules out a frame size of zero, which would keep ParseFrames from advancing.
  if (frame_bytes < kFrameHeaderBytes + size_t{num_attachments} * 8)
    return Fail("frame shorter than its attachment table");
  return true;
}

bool FrameReader::ParsePrefix(const uint8_t* p,
                              size_t available,
                              Frame* frame,
                              uint32_t* frame_bytes,
                              size_t* prefix) {
  if (!CheckHeader(p))
    return false;
  *frame_bytes = ReadU32(p);
  uint32_t num_attachments = ReadU32(p + 4);
  uint32_t num_fds = ReadU32(p + 8);
  *prefix = kFrameHeaderBytes + size_t{num_attachments} * 8;
  if (available < *prefix)
    return true;  // caller waits for more bytes
  frame->attachments.reserve(num_attachments);
  uint32_t fd_entries = 0;
  // Where the memory entry is among the descriptor-carrying ones (-1: none).
  int64_t memory_fd_index = -1;
  for (uint32_t i = 0; i < num_attachments; ++i) {
    uint32_t kind = ReadU32(p + kFrameHeaderBytes + i * 8);
    uint32_t id = ReadU32(p + kFrameHeaderBytes + i * 8 + 4);
    if (kind == uint32_t(FrameAttachmentKind::kMemory)) {
      if (memory_fd_index >= 0)
        return Fail("two memory attachments in a frame");
      if (*frame_bytes != *prefix)
        return Fail("frame with message memory carries message bytes too");
      if (id == 0 || id > kMaxFrameBytes)
        return Fail("message memory size out of range");
      // For entries kFd, kMemory, kFd the index is 1: the second queued descriptor becomes
      // frame->memory, the first and third go to frame->fds.
      memory_fd_index = fd_entries++;
      frame->memory_bytes = id;
      continue;
    }
    if (kind != uint32_t(FrameAttachmentKind::kFd) &&
        kind != uint32_t(FrameAttachmentKind::kEndpoint)) {
      return Fail("unknown attachment kind");
    }
    fd_entries += kind == uint32_t(FrameAttachmentKind::kFd);
    frame->attachments.push_back({FrameAttachmentKind(kind), id});
  }
  if (fd_entries != num_fds)
    return Fail("descriptor count does not match the attachment table");
  // Descriptors arrive with the frame's first byte, so they are here by now.
  if (fds_.size() < num_fds)
    return Fail("frame's descriptors did not arrive");
  // The queue is shared by successive frames, so exactly num_fds are taken; the rest belong to
  // frames still to be parsed.
  for (uint32_t i = 0; i < num_fds; ++i) {
    if (int64_t(i) == memory_fd_index)
      frame->memory = std::move(fds_.front());
    else
      frame->fds.push_back(std::move(fds_.front()));
    fds_.pop_front();
  }
  return true;
}

bool FrameReader::ParseFrames(std::vector<Frame>* frames) {
  while (end_ - begin_ >= kFrameHeaderBytes) {
    const uint8_t* p = buffer_.data() + begin_;
    size_t available = end_ - begin_;
    uint32_t frame_bytes = ReadU32(p);
    size_t prefix_bytes = kFrameHeaderBytes + size_t{ReadU32(p + 4)} * 8;
    bool complete = available >= frame_bytes;
    bool large = !complete && frame_bytes > buffer_.size();
    // Checked before waiting for more, so a bad header fails at once instead of stalling on bytes
    // that may never come.
    if (!CheckHeader(p))
      return false;
    if (!complete && !(large && available >= prefix_bytes))
      return true;  // wait for more bytes
    Frame frame;
    size_t prefix;
    if (!ParsePrefix(p, available, &frame, &frame_bytes, &prefix))
      return false;
    if (large) {
      // Too large for the buffer: the message bytes are read straight into
      // their own storage (a pooled buffer when one is large enough), which
      // grows as they arrive.
      large_frame_ = std::move(frame);
      // Never zero here: the frame exceeds 65536 bytes and its prefix is at most 32784. ReadTarget
      // and Commit rely on that, as a nonzero large_size_ marks a large message in progress.
      large_size_ = frame_bytes - prefix;
      if (large_size_ <= BufferPool::kMaxPooledBytes)
        large_ = BufferPool::Take(large_size_);
      large_.resize(available - prefix);
      if (available > prefix)
        std::memcpy(large_.data(), p + prefix, available - prefix);
      large_filled_ = large_.size();
      // The frame is incomplete, so everything buffered belonged to it and nothing is left over.
      begin_ = end_ = 0;
      return true;
    }
    frame.message.resize(frame_bytes - prefix);
    if (frame_bytes > prefix)
      std::memcpy(frame.message.data(), p + prefix, frame_bytes - prefix);
    begin_ += frame_bytes;
    frames->push_back(std::move(frame));
  }
  return true;
}

// Takes bytes that were already received. Descriptors are queued first because ParsePrefix expects
// them when it reaches their frame.
bool FrameReader::Feed(std::span<const uint8_t> bytes,
                       std::vector<ScopedFd> fds,
                       std::vector<Frame>* frames) {
  if (error_)
    return false;
  for (ScopedFd& fd : fds)
    fds_.push_back(std::move(fd));
  if (fds_.size() > 2 * kMaxFdsPerFrame)
    return Fail("descriptors without frames");
  while (!bytes.empty()) {
    std::span<uint8_t> target = ReadTarget();
    size_t n = std::min(target.size(), bytes.size());
    std::memcpy(target.data(), bytes.data(), n);
    bytes = bytes.subspan(n);
    if (!Commit(n, frames))
      return false;
  }
  return true;
}

// kOk means either that the socket has nothing more for now or that the call stopped early. Frames
// completed before an error or a close remain in `frames`, and `read_any` is only ever set, never
// cleared.
FrameReader::Result FrameReader::ReadFrom(int socket,
                                          std::vector<Frame>* frames,
                                          ReadExtent extent,
                                          bool* read_any) {
  if (error_)
    return Result::kError;
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * kMaxFdsPerFrame)];
  for (int round = 0; round < kMaxReadsPerCall; ++round) {
    std::span<uint8_t> target = ReadTarget();
    iovec iov = {target.data(), target.size()};
    msghdr msg = {};
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof(control);
    // Close-on-exec is set as the descriptors are received, leaving no gap in which another
    // thread's exec could inherit them.
    ssize_t n = recvmsg(socket, &msg, MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
    if (n < 0) {
      if (errno == EINTR)
        continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK)
        return Result::kOk;
      // A reset between frames counts as an ordinary close; inside a frame it means lost data.
      if (errno == ECONNRESET)
        return begin_ == end_ && large_size_ == 0 ? Result::kPeerClosed
                                                  : Result::kError;
      Fail("socket read failed");
      return Result::kError;
    }
    // Descriptors get an owner before any check below can return, and before Commit parses the
    // frames that claim them.
    for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c)) {
      if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_RIGHTS) {
        size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
        const unsigned char* data = CMSG_DATA(c);
        for (size_t i = 0; i < count; ++i) {
          int fd;
          std::memcpy(&fd, data + i * sizeof(int), sizeof(int));
          fds_.emplace_back(fd);
        }
      }
    }
    // Descriptors that did not fit are gone, so later ones would be matched to the wrong
    // attachments.
    if (msg.msg_flags & MSG_CTRUNC) {
      Fail("descriptors were cut off");
      return Result::kError;
    }
    if (fds_.size() > 2 * kMaxFdsPerFrame) {
      Fail("descriptors without frames");
      return Result::kError;
    }
    if (n == 0) {
      if (begin_ != end_ || large_size_ != 0) {
        Fail("stream ended inside a frame");
        return Result::kError;
      }
      return Result::kPeerClosed;
    }
    if (read_any)
      *read_any = true;
    if (!Commit(size_t(n), frames))
      return Result::kError;
    // A short read usually means the socket is drained, so this extent saves the extra call that
    // would report EAGAIN.
    if (extent == kUntilShortRead && size_t(n) < target.size())
      return Result::kOk;
  }
  return Result::kOk;
}

}  // namespace engine::ipc

// RecordEncoder: the growing byte buffer and handle table that records are
// written into. Blocks are 8-byte aligned and zero-filled; positions are
// offsets because the buffer moves. Large shared arrays may be left out of the
// buffer (deferred) until the bytes are taken: a sender can then write them
// from where they already are.
#ifndef ENGINE_IPC_RECORD_ENCODER_H_
#define ENGINE_IPC_RECORD_ENCODER_H_

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <vector>

#include "engine/ipc/attachment.h"
#include "engine/ipc/message_bytes.h"

namespace engine::ipc {

// The bytes of an array block that were not copied into the encoder's buffer:
// buffer bytes [offset, offset + bytes.size()) are left unwritten and stand for
// `bytes`, which `owner` keeps alive and unchanged.
struct DeferredBytes {
  size_t offset = 0;
  std::span<const uint8_t> bytes;
  std::shared_ptr<const void> owner;
};

// Fills the buffer bytes that `deferred` stand for.
void CopyDeferredBytes(std::span<const DeferredBytes> deferred,
                       MessageBytes* bytes);

class RecordEncoder {
 public:
  // Shared arrays at least this large are deferred, at most kMaxDeferred of
  // them per buffer (the rest are copied), so that a frame stays one sendmsg.
  static constexpr size_t kMinDeferredBytes = 64 * 1024;
  static constexpr size_t kMaxDeferred = 16;

  // `reserve` is a hint for the bytes the records will need.
  explicit RecordEncoder(size_t reserve = 256);
  RecordEncoder(const RecordEncoder&) = delete;
  RecordEncoder& operator=(const RecordEncoder&) = delete;
  ~RecordEncoder();

  // Appends `bytes` zeroed bytes (rounded up to 8) and returns the block's
  // offset.
  size_t Allocate(size_t bytes);

  // Appends an array block of `count` elements of `element_bytes` each, its
  // bytes copied from `data` (no zero-fill first), and returns its offset.
  size_t AppendArray(const void* data, size_t count, size_t element_bytes);
  // The same for a byte array that `owner` keeps alive and unchanged: a large
  // one is deferred instead of copied.
  size_t AppendSharedArray(std::span<const uint8_t> bytes,
                           std::shared_ptr<const void> owner);

  template <typename T>
  void Write(size_t offset, T value) {
    std::memcpy(bytes_.data() + offset, &value, sizeof(T));
  }
  void SetBit(size_t offset, uint8_t bit) {
    bytes_[offset] |= uint8_t(1u << bit);
  }
  uint8_t* data_at(size_t offset) { return bytes_.data() + offset; }
  // Stores at `slot` the self-relative reference to `target` (which lies after
  // it).
  void WriteReference(size_t slot, size_t target) {
    Write<uint64_t>(slot, uint64_t(target - slot));
  }

  // Adds to the handle table and returns the index records store.
  uint32_t AddAttachment(Attachment attachment);

  size_t size() const { return bytes_.size(); }
  // The buffer with every byte written (deferred bytes copied in).
  MessageBytes TakeBytes();
  // The buffer with the deferred bytes left out; they go to `deferred`, in
  // buffer order.
  MessageBytes TakeBytes(std::vector<DeferredBytes>* deferred);
  std::vector<Attachment> TakeAttachments() { return std::move(attachments_); }

 private:
  // Makes room for `size` bytes in all, in a pooled buffer when large.
  void Reserve(size_t size);

  MessageBytes bytes_;
  std::vector<DeferredBytes> deferred_;
  std::vector<Attachment> attachments_;
};

}  // namespace engine::ipc

#endif  // ENGINE_IPC_RECORD_ENCODER_H_

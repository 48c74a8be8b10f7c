// RecordDecoder: reads and validates records from a peer's bytes. Every check a
// peer could fail is a return value with a reason, never a CHECK.
//
// Validation rules: each out-of-line object (struct or array) is 8-byte
// aligned, lies inside the buffer and starts at or after the end of the object
// claimed before it, in the depth- first order the encoder writes; so no two
// objects overlap and references cannot loop. Handle indices are used at most
// once each, in increasing order.
#ifndef ENGINE_IPC_RECORD_DECODER_H_
#define ENGINE_IPC_RECORD_DECODER_H_

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <vector>

#include "engine/ipc/attachment.h"

namespace engine::ipc {

// Whatever holds the bytes a decoder reads, when that can be shared: fields
// that keep a view of their bytes (SharedBytes) ask for an owner instead of
// copying.
class DecoderStorage {
 public:
  // Keeps the decoder's bytes where they are and returns an owner that keeps
  // them alive and unchanged; null when they cannot be shared.
  virtual std::shared_ptr<const void> ShareBytes() = 0;

 protected:
  ~DecoderStorage() = default;
};

class RecordDecoder {
 public:
  // Neither the bytes nor the table are owned; attachments taken are moved out
  // of the table.
  RecordDecoder(std::span<const uint8_t> bytes,
                std::span<Attachment> attachments,
                DecoderStorage* storage = nullptr);
  RecordDecoder(const RecordDecoder&) = delete;
  RecordDecoder& operator=(const RecordDecoder&) = delete;

  // Claims the struct at `offset`: reads and checks its header against the
  // buffer.
  bool ClaimStruct(uint64_t offset, uint32_t* num_bytes, uint32_t* version);
  // Claims the array at `offset` whose elements are `element_bits` bits wide (1
  // for bools, else 8 x bytes): checks the header's byte size against its
  // count.
  bool ClaimArray(uint64_t offset, uint64_t element_bits, uint32_t* count);
  // Follows the reference stored at `slot`. A zero reference is null.
  bool FollowReference(uint64_t slot, uint64_t* target, bool* is_null);
  // Takes handle `index` (kInvalidHandleIndex is not allowed here) of the given
  // type.
  bool TakeAttachment(uint32_t index, Attachment::Type type, Attachment* out);

  // Nesting guard for recursive record types.
  bool Enter();
  void Leave() { --depth_; }

  template <typename T>
  T Read(uint64_t offset) const {
    T value;
    std::memcpy(&value, bytes_.data() + offset, sizeof(T));
    return value;
  }
  bool BitAt(uint64_t offset, uint8_t bit) const {
    return (bytes_[offset] >> bit) & 1u;
  }
  const uint8_t* data_at(uint64_t offset) const {
    return bytes_.data() + offset;
  }

  // An owner of the bytes being read (views into them stay valid while it
  // lives), or null: the caller then copies what it keeps.
  std::shared_ptr<const void> ShareBytes() {
    return storage_ ? storage_->ShareBytes() : nullptr;
  }

  // Records a failure; the first reason given is kept. Always returns false.
  bool Fail(const char* reason);
  const char* error() const { return error_; }

 private:
  bool Claim(uint64_t offset, uint64_t size);

  std::span<const uint8_t> bytes_;
  std::span<Attachment> attachments_;
  DecoderStorage* storage_;
  uint64_t next_free_ = 0;
  int64_t next_handle_ = 0;
  int depth_ = 0;
  const char* error_ = nullptr;
};

}  // namespace engine::ipc

#endif  // ENGINE_IPC_RECORD_DECODER_H_

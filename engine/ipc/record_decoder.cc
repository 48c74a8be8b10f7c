// Bounds, ordering and handle checks of RecordDecoder.
#include "engine/ipc/record_decoder.h"

namespace engine::ipc {

namespace {
// Deeper nesting than any real record; guards the stack against recursive
// record types.
constexpr int kMaxDepth = 100;
}  // namespace

// Both spans are views, so the bytes and the table must outlive the decoder. The object and handle
// cursors only move forward, so a decoder serves one pass over one message.
RecordDecoder::RecordDecoder(std::span<const uint8_t> bytes,
                             std::span<Attachment> attachments,
                             DecoderStorage* storage)
    : bytes_(bytes), attachments_(attachments), storage_(storage) {}

bool RecordDecoder::Fail(const char* reason) {
  if (!error_)
    error_ = reason;
  return false;
}

bool RecordDecoder::Claim(uint64_t offset, uint64_t size) {
  if (offset % 8 != 0)
    return Fail("misaligned object");
  if (offset < next_free_)
    return Fail("object overlaps an earlier one");
  // Comparing with the bytes left avoids offset + size, which could wrap; the first test keeps the
  // subtraction from underflowing.
  if (offset > bytes_.size() || size > bytes_.size() - offset)
    return Fail("object out of range");
  // Padding to the next 8-byte boundary belongs to the object, even past the
  // buffer's end.
  next_free_ = offset + ((size + 7) & ~uint64_t{7});
  return true;
}

bool RecordDecoder::ClaimStruct(uint64_t offset,
                                uint32_t* num_bytes,
                                uint32_t* version) {
  if (offset % 8 != 0)
    return Fail("misaligned struct");
  // Read does no bounds check, so the 8 header bytes must be known to exist first.
  if (offset > bytes_.size() || bytes_.size() - offset < 8)
    return Fail("struct header out of range");
  *num_bytes = Read<uint32_t>(offset);
  *version = Read<uint32_t>(offset + 4);
  // The version is only handed back; matching it against the size is left to the caller.
  if (*num_bytes < 8 || *num_bytes % 8 != 0)
    return Fail("bad struct size");
  return Claim(offset, *num_bytes);
}

bool RecordDecoder::ClaimArray(uint64_t offset,
                               uint64_t element_bits,
                               uint32_t* count) {
  if (offset % 8 != 0)
    return Fail("misaligned array");
  if (offset > bytes_.size() || bytes_.size() - offset < 8)
    return Fail("array header out of range");
  uint32_t num_bytes = Read<uint32_t>(offset);
  *count = Read<uint32_t>(offset + 4);
  // At most 2^32 x 64 bits: no overflow in 64-bit arithmetic.
  uint64_t expected = 8 + (uint64_t{*count} * element_bits + 7) / 8;
  // The unpadded size must match exactly: nine bools give 8 + (9 + 7) / 8 = 10.
  if (num_bytes != expected)
    return Fail("array size does not match its count");
  return Claim(offset, num_bytes);
}

bool RecordDecoder::FollowReference(uint64_t slot,
                                    uint64_t* target,
                                    bool* is_null) {
  uint64_t relative = Read<uint64_t>(slot);
  *is_null = relative == 0;
  // A null reference leaves *target unset, so callers must test is_null first.
  if (*is_null)
    return true;
  // Bounding the distance keeps the sum from wrapping. The target may still lie past the end,
  // which ClaimStruct and ClaimArray check.
  if (relative > bytes_.size())
    return Fail("reference out of range");
  *target = slot + relative;
  return true;
}

bool RecordDecoder::TakeAttachment(uint32_t index,
                                   Attachment::Type type,
                                   Attachment* out) {
  if (index >= attachments_.size())
    return Fail("handle index out of range");
  if (int64_t{index} < next_handle_)
    return Fail("handle index used twice or out of order");
  if (attachments_[index].type() != type)
    return Fail("handle of the wrong kind");
  // Advances only after all checks pass; 64 bits keep the largest index + 1 from wrapping to 0.
  next_handle_ = int64_t{index} + 1;
  *out = std::move(attachments_[index]);
  return true;
}

bool RecordDecoder::Enter() {
  if (++depth_ > kMaxDepth) {
    // Undoes the count, so Leave must be called only after an Enter that succeeded.
    --depth_;
    return Fail("records nested too deeply");
  }
  return true;
}

}  // namespace engine::ipc

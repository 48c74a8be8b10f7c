// Buffer management of RecordEncoder.
#include "engine/ipc/record_encoder.h"

#include <algorithm>
#include <cstring>

#include "engine/base/check.h"
#include "engine/ipc/buffer_pool.h"

namespace engine::ipc {

// Appends blocks to one growing byte buffer and hands the result over. A block starts at the
// current end and is padded to a multiple of 8, so the next one starts aligned. The append methods
// call Reserve before they resize, which lets a large record move to pooled storage. A big shared
// array gets only its header and a gap, noted in deferred_; the two TakeBytes forms either fill
// the gaps or pass the notes on.
RecordEncoder::RecordEncoder(size_t reserve) {
  bytes_.reserve(reserve);
}

RecordEncoder::~RecordEncoder() = default;

size_t RecordEncoder::Allocate(size_t bytes) {
  size_t offset = bytes_.size();
  size_t size = offset + ((bytes + 7) & ~size_t{7});
  Reserve(size);
  bytes_.resize(size, 0);
  return offset;
}

size_t RecordEncoder::AppendSharedArray(std::span<const uint8_t> bytes,
                                        std::shared_ptr<const void> owner) {
  // An array without an owner must be copied, since nothing would keep its bytes alive until they
  // are taken.
  if (bytes.size() < kMinDeferredBytes || !owner ||
      deferred_.size() >= kMaxDeferred) {
    return AppendArray(bytes.data(), bytes.size(), 1);
  }
  size_t num_bytes = 8 + bytes.size();
  CHECK_LE(num_bytes, size_t{0xFFFFFFFFu}) << "array too large for a record";
  size_t offset = bytes_.size();
  size_t size = offset + ((num_bytes + 7) & ~size_t{7});
  Reserve(size);
  uint32_t header[2] = {uint32_t(num_bytes), uint32_t(bytes.size())};
  // The array's own bytes stay unwritten: they are sent from `bytes`.
  bytes_.resize(size);
  std::memcpy(bytes_.data() + offset, header, sizeof(header));
  // Zeroes the padding only, not the gap: 65537 array bytes give num_bytes 65545, rounded up to
  // 65552, so 7 bytes are cleared.
  std::memset(bytes_.data() + offset + num_bytes, 0, size - offset - num_bytes);
  deferred_.push_back({offset + 8, bytes, std::move(owner)});
  return offset;
}

MessageBytes RecordEncoder::TakeBytes() {
  // Must run before the clear, which drops the owners, and before the buffer is moved out.
  CopyDeferredBytes(deferred_, &bytes_);
  deferred_.clear();
  return std::move(bytes_);
}

MessageBytes RecordEncoder::TakeBytes(std::vector<DeferredBytes>* deferred) {
  *deferred = std::move(deferred_);
  deferred_.clear();
  return std::move(bytes_);
}

void CopyDeferredBytes(std::span<const DeferredBytes> deferred,
                       MessageBytes* bytes) {
  for (const DeferredBytes& d : deferred) {
    CHECK_LE(d.offset + d.bytes.size(), bytes->size());
    std::memcpy(bytes->data() + d.offset, d.bytes.data(), d.bytes.size());
  }
}

size_t RecordEncoder::AppendArray(const void* data,
                                  size_t count,
                                  size_t element_bytes) {
  size_t num_bytes = 8 + count * element_bytes;
  CHECK_LE(count, size_t{0xFFFFFFFFu}) << "array too long for a record";
  CHECK_LE(num_bytes, size_t{0xFFFFFFFFu}) << "array too large for a record";
  size_t offset = bytes_.size();
  size_t size = offset + ((num_bytes + 7) & ~size_t{7});
  Reserve(size);
  uint32_t header[2] = {uint32_t(num_bytes), uint32_t(count)};
  // Grown uninitialised, then written whole: memcpy, not an element loop.
  bytes_.resize(size);
  std::memcpy(bytes_.data() + offset, header, sizeof(header));
  // An empty array may come with null data, which memcpy must not be given even for zero bytes.
  if (num_bytes > 8)
    std::memcpy(bytes_.data() + offset + 8, data, num_bytes - 8);
  std::memset(bytes_.data() + offset + num_bytes, 0, size - offset - num_bytes);
  return offset;
}

void RecordEncoder::Reserve(size_t size) {
  if (size <= bytes_.capacity())
    return;
  if (size >= BufferPool::kMinPooledBytes) {
    // A large record: continue in a pooled buffer rather than fresh memory.
    MessageBytes larger = BufferPool::Take(size);
    // A pooled buffer smaller than asked for is not used; growth then falls through to the
    // ordinary reserve below.
    if (larger.capacity() >= size) {
      // Restores the current length, not `size`: the caller still does the growing.
      larger.resize(bytes_.size());
      if (!bytes_.empty())
        std::memcpy(larger.data(), bytes_.data(), bytes_.size());
      bytes_.swap(larger);
      return;
    }
  }
  // Geometric growth, as the vector's own would be.
  bytes_.reserve(std::max(size, 2 * bytes_.capacity()));
}

uint32_t RecordEncoder::AddAttachment(Attachment attachment) {
  attachments_.push_back(std::move(attachment));
  return uint32_t(attachments_.size() - 1);
}

}  // namespace engine::ipc

// Buffer management of RecordEncoder.
#include "engine/ipc/record_encoder.h"

#include "engine/ipc/buffer_pool.h"

namespace engine::ipc {

RecordEncoder::RecordEncoder(size_t reserve) {
  bytes_.reserve(reserve);
}

RecordEncoder::~RecordEncoder() = default;

size_t RecordEncoder::Allocate(size_t bytes) {
  size_t offset = bytes_.size();
  size_t size = offset + ((bytes + 7) & ~size_t{7});
  if (size > bytes_.capacity() && size >= BufferPool::kMinPooledBytes) {
    // A large record: continue in a pooled buffer rather than fresh memory.
    std::vector<uint8_t> larger = BufferPool::Take(size);
    if (larger.capacity() >= size) {
      larger.assign(bytes_.begin(), bytes_.end());
      bytes_.swap(larger);
    }
  }
  bytes_.resize(size, 0);
  return offset;
}

uint32_t RecordEncoder::AddAttachment(Attachment attachment) {
  attachments_.push_back(std::move(attachment));
  return uint32_t(attachments_.size() - 1);
}

}  // namespace engine::ipc

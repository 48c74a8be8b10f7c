// Buffer management of RecordEncoder.
#include "engine/ipc/record_encoder.h"

namespace engine::ipc {

RecordEncoder::RecordEncoder(size_t reserve) {
  bytes_.reserve(reserve);
}

RecordEncoder::~RecordEncoder() = default;

size_t RecordEncoder::Allocate(size_t bytes) {
  size_t offset = bytes_.size();
  bytes_.resize(offset + ((bytes + 7) & ~size_t{7}), 0);
  return offset;
}

uint32_t RecordEncoder::AddAttachment(Attachment attachment) {
  attachments_.push_back(std::move(attachment));
  return uint32_t(attachments_.size() - 1);
}

}  // namespace engine::ipc

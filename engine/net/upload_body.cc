// Request body elements.
#include "engine/net/upload_body.h"

#include <utility>

namespace engine {

UploadBody::UploadBody() = default;
UploadBody::~UploadBody() = default;

void UploadBody::AppendBytes(std::vector<uint8_t> bytes) {
  elements_.emplace_back(UploadBytes{std::move(bytes)});
}

void UploadBody::AppendFileRange(NativePath path,
                                 uint64_t offset,
                                 uint64_t length,
                                 Time expected_modification_time) {
  elements_.emplace_back(UploadFileRange{std::move(path), offset, length,
                                         expected_modification_time});
}

}  // namespace engine

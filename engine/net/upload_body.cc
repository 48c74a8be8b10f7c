// Request body elements.
#include "engine/net/upload_body.h"

#include <utility>

namespace engine {

// Builds a request body as an ordered list of elements, where the order of the append calls is the
// order of the body. A stream can be handed out once, after which its element is an empty byte
// run.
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

void UploadBody::AppendChunkedDataPipe(
    ipc::PendingRemote<ChunkedDataPipeGetter> getter) {
  elements_.emplace_back(UploadChunkedDataPipe{std::move(getter)});
}

ipc::PendingRemote<ChunkedDataPipeGetter> UploadBody::TakeChunkedDataPipeGetter(
    size_t index) {
  if (index >= elements_.size())
    return {};
  auto* stream = std::get_if<UploadChunkedDataPipe>(&elements_[index]);
  if (!stream)
    return {};
  // Moved out before the element is replaced: the assignment below destroys the stream that the
  // pointer refers to.
  ipc::PendingRemote<ChunkedDataPipeGetter> getter = std::move(stream->getter);
  elements_[index] = UploadBytes{};
  return getter;
}

}  // namespace engine

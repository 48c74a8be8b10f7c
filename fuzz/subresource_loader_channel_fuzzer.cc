// Fuzz target: the sub-resource requests a renderer sends the main process
// (SubresourceLoaderChannel.Load, and a worker's LoadImportedScript, which
// carries the same record), as the main process decodes them. Besides
// not crashing: a request that decodes re-encodes to bytes that decode to
// the same encoding again, with its destination, mode and credentials in
// range; one the main process's checks accept carries no header a page may
// not set. The same bytes as a worker's channel request (BindWorkerLoader)
// never give a pipe end the message did not carry.
#include <cstddef>
#include <cstdint>
#include <span>

#include "engine/base/check.h"
#include "engine/content/browser/subresource_request_checks.h"
#include "engine/content/common/request_header_rules.h"
#include "engine/content/interfaces/subresource_loader_channel.h"
#include "engine/ipc/record_codec.h"

namespace {

auto Encode(engine::SubresourceRequestRecord& record) {
  engine::ipc::RecordEncoder encoder;
  engine::ipc::EncodeRecord(encoder, record);
  return encoder.TakeBytes();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  engine::WorkerLoaderRecord worker_loader;
  if (engine::ipc::DecodeRecord(std::span<const uint8_t>(data, size), {},
                                &worker_loader)) {
    CHECK(!worker_loader.loader.is_valid())
        << "a worker's channel decoded from bytes alone";
  }
  engine::SubresourceRequestRecord record;
  if (!engine::ipc::DecodeRecord(std::span<const uint8_t>(data, size), {},
                                 &record)) {
    return 0;
  }
  CHECK(int(record.destination) >= 0 &&
        record.destination <= engine::SubresourceDestination::kMaxValue);
  CHECK(int(record.mode) >= 0 &&
        record.mode <= engine::SubresourceRequestMode::kMaxValue);
  CHECK(int(record.credentials) >= 0 &&
        record.credentials <= engine::SubresourceCredentials::kMaxValue);
  auto first = Encode(record);
  engine::SubresourceRequestRecord again;
  const char* error = nullptr;
  CHECK(engine::ipc::DecodeRecord(first, {}, &again, &error))
      << "a decoded request's encoding does not decode: " << error;
  CHECK(Encode(again) == first) << "re-encoding changes a request";
  for (bool cross_origin : {false, true}) {
    if (engine::CheckSubresourceRequest(record, cross_origin) != 0)
      continue;
    CHECK(!engine::IsForbiddenRequestMethod(record.method));
    for (const engine::SubresourceHeaderRecord& header : record.headers)
      CHECK(!engine::IsForbiddenRequestHeaderName(header.name));
    CHECK(record.body.size() <= engine::kMaxSubresourceRequestBodyBytes);
  }
  return 0;
}

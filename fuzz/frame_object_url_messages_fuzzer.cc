// Fuzz target: a renderer's answer to FrameControl.ReadObjectUrlDocument
// (the document of an object URL, read again for a reload) as the main
// process decodes and checks it. Besides not crashing:
// - a reply that decodes re-encodes to bytes that decode to the same
//   encoding again;
// - a reply the check accepts keeps its promises: a document within the
//   limit, and no bytes with an answer of "not found".
#include <cstddef>
#include <cstdint>
#include <span>

#include "engine/base/check.h"
#include "engine/content/interfaces/frame_host_channel.h"
#include "engine/content/interfaces/frame_object_url_messages.h"
#include "fuzz/record_round_trip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  engine::ObjectUrlDocumentReplyRecord reply;
  if (!fuzz::DecodeAndCheckRoundTrip(std::span<const uint8_t>(data, size),
                                     &reply)) {
    return 0;
  }
  if (engine::CheckObjectUrlDocumentReply(reply) != nullptr)
    return 0;
  CHECK(reply.document.size() <= engine::kMaxSrcdocBytes)
      << "an accepted document over the limit";
  CHECK(reply.found || reply.document.empty())
      << "an accepted answer of not found with bytes";
  return 0;
}

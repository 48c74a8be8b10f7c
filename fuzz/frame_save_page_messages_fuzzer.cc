// Fuzz target: a renderer's answer to FrameControl.SerializeForSave (the
// document for saving, cut at its links) as the main process decodes,
// checks and assembles it. Besides not crashing:
// - a reply that decodes re-encodes to bytes that decode to the same
//   encoding again;
// - a reply the check accepts fits together: one more segment than links,
//   every link naming a resource, and assembling it with a replacement per
//   resource works.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "engine/base/check.h"
#include "engine/content/interfaces/frame_save_page_messages.h"
#include "fuzz/record_round_trip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  engine::SavePageReplyRecord reply;
  if (!fuzz::DecodeAndCheckRoundTrip(std::span<const uint8_t>(data, size),
                                     &reply)) {
    return 0;
  }
  if (engine::CheckSavePageReply(reply) != nullptr)
    return 0;
  if (!reply.has_document) {
    CHECK(reply.segments.empty() && reply.links.empty())
        << "an accepted answer of no document with content";
    return 0;
  }
  CHECK(reply.segments.size() == reply.links.size() + 1)
      << "accepted pieces that do not fit";
  for (const engine::SavePageLinkRecord& link : reply.links) {
    CHECK(link.resource >= 0 &&
          static_cast<size_t>(link.resource) < reply.resources.size())
        << "an accepted link to no resource";
  }
  const std::vector<std::string> replacements(reply.resources.size(), "r");
  engine::AssembleSavedDocument(reply, replacements);
  return 0;
}

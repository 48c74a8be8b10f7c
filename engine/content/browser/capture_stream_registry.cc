/*
 * Maps random ids to capture sources, storing with each one the frame and origin that asked for
 * it. RegisterStream sweeps out dead entries, draws a fresh id and stores the new entry under it;
 * FindStream reads and compares without changing the map. No sweep happens between registrations,
 * so a lookup can still return a source whose frame is gone.
 */
#include "engine/content/browser/capture_stream_registry.h"

#include <sys/random.h>

#include "engine/base/check.h"
#include "engine/content/browser/render_frame_host.h"

namespace engine {

namespace {

// Sixteen bytes give 32 lowercase digits, high half first: the byte 0xA7 becomes "a7".
std::string NewStreamId() {
  unsigned char bytes[16];
  // A failed or short read stops here instead of producing a predictable id.
  CHECK_EQ(getrandom(bytes, sizeof(bytes), 0), ssize_t(sizeof(bytes)));
  constexpr char kDigits[] = "0123456789abcdef";
  std::string id;
  for (unsigned char byte : bytes) {
    id.push_back(kDigits[byte >> 4]);
    id.push_back(kDigits[byte & 0xF]);
  }
  return id;
}

}  // namespace

// static
CaptureStreamRegistry* CaptureStreamRegistry::Get() {
  static CaptureStreamRegistry* registry = new CaptureStreamRegistry();
  return registry;
}

std::string CaptureStreamRegistry::RegisterStream(
    int32_t requester_process_id,
    int32_t requester_routing_id,
    const std::string& requester_origin,
    const CaptureSourceRecord& source,
    int32_t registration_kind) {
  // Streams whose requester or source frame went can never be used: they
  // go now, so the registry holds no more than the live pages' streams.
  std::erase_if(streams_, [](const auto& entry) {
    const Entry& stream = entry.second;
    // The new entry is stored after this sweep, so its own frames are first checked at the next
    // registration.
    return !FindFrameHostByRoutingId(stream.requester_process_id,
                                     stream.requester_routing_id) ||
           !FindFrameHostByRoutingId(stream.source.render_process_id,
                                     stream.source.render_frame_routing_id);
  });
  std::string id;
  // The assignment below would overwrite a live stream if an id repeated.
  do {
    id = NewStreamId();
  } while (streams_.contains(id));
  streams_[id] = Entry{requester_process_id, requester_routing_id,
                       requester_origin, registration_kind, source};
  return id;
}

std::optional<CaptureSourceRecord> CaptureStreamRegistry::FindStream(
    const std::string& id,
    int32_t requester_process_id,
    int32_t requester_routing_id,
    const std::string& requester_origin) const {
  auto it = streams_.find(id);
  // An unknown id and a wrong requester give the same answer, so the caller cannot tell them
  // apart.
  if (it == streams_.end() ||
      it->second.requester_process_id != requester_process_id ||
      it->second.requester_routing_id != requester_routing_id ||
      it->second.requester_origin != requester_origin) {
    return std::nullopt;
  }
  return it->second.source;
}

}  // namespace engine

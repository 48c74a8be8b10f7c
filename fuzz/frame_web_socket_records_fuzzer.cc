// Fuzz target: the web-socket records a renderer sends the main process
// (FrameWebSocketHost's connect request, and a socket's message, close and
// taken-bytes records), as the main process decodes and checks them.
// Besides not crashing: a record that decodes re-encodes to bytes that
// decode to the same encoding again, and the checks answer alike for both.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "engine/base/check.h"
#include "engine/content/browser/render_frame_host_web_sockets.h"
#include "engine/content/interfaces/frame_web_socket.h"
#include "fuzz/record_round_trip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  engine::PageWebSocketConnectRecord connect;
  if (fuzz::DecodeAndCheckRoundTrip(bytes, &connect)) {
    std::string reason;
    const engine::CanonicalUrl url(connect.url);
    if (!engine::CheckPageWebSocketRequest(url, connect.protocols, &reason))
      CHECK(!reason.empty());
  }
  engine::PageWebSocketMessageRecord message;
  fuzz::DecodeAndCheckRoundTrip(bytes, &message);
  engine::PageWebSocketCloseRecord close;
  if (fuzz::DecodeAndCheckRoundTrip(bytes, &close)) {
    auto again = fuzz::EncodeRecordBytes(close);
    engine::PageWebSocketCloseRecord decoded;
    CHECK(engine::ipc::DecodeRecord(again, {}, &decoded));
    CHECK(engine::IsValidPageWebSocketClose(close) ==
          engine::IsValidPageWebSocketClose(decoded));
  }
  engine::PageWebSocketBytesRecord taken;
  fuzz::DecodeAndCheckRoundTrip(bytes, &taken);
  return 0;
}

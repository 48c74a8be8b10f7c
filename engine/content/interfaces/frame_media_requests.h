// A page's request to capture media, on FramePageRequests
// (frame_page_requests.h). Pages have no capture API yet: the record comes
// from a renderer that sends it unasked (so the main process checks it as it
// checks any other) or from ContentTestApi::FirePageRequest. The main
// process fills in what the renderer cannot vouch for (the frame, its
// origin, the user's activation) and the embedder decides.
#ifndef ENGINE_CONTENT_INTERFACES_FRAME_MEDIA_REQUESTS_H_
#define ENGINE_CONTENT_INTERFACES_FRAME_MEDIA_REQUESTS_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "engine/content/common/media_stream_request.h"
#include "engine/content/interfaces/frame_page_requests.h"
#include "engine/ipc/interface_method.h"
#include "engine/ipc/record_codec.h"

namespace engine {

// The most device ids a request names per kind, and the longest id (bytes).
inline constexpr size_t kMaxRequestedMediaDevices = 16;
inline constexpr size_t kMaxMediaDeviceIdBytes = 1024;

// What the page asks for: the kinds (kNone: not asked) and the devices it
// names, in its order.
struct PageMediaAccessRecord {
  MediaStreamType audio_type = MediaStreamType::kNone;
  MediaStreamType video_type = MediaStreamType::kNone;
  std::vector<std::string> audio_device_ids;
  std::vector<std::string> video_device_ids;
  static constexpr auto Fields() {
    using R = PageMediaAccessRecord;
    return std::make_tuple(ipc::RecordField(&R::audio_type),
                           ipc::RecordField(&R::video_type),
                           ipc::RecordField(&R::audio_device_ids),
                           ipc::RecordField(&R::video_device_ids));
  }
};

struct PageMediaDeviceRecord {
  MediaStreamType type = MediaStreamType::kNone;
  std::string id;
  std::string name;
  static constexpr auto Fields() {
    using R = PageMediaDeviceRecord;
    return std::make_tuple(ipc::RecordField(&R::type), ipc::RecordField(&R::id),
                           ipc::RecordField(&R::name));
  }
};

// The answer: a MediaStreamRequestResult and the devices (audio first).
struct PageMediaAccessReply {
  int32_t result = 1;
  std::vector<PageMediaDeviceRecord> devices;
  static constexpr auto Fields() {
    using R = PageMediaAccessReply;
    return std::make_tuple(ipc::RecordField(&R::result),
                           ipc::RecordField(&R::devices));
  }
};

// Whether `record` is one a renderer may send: each kind of its own media
// (audio types for audio, video types for video), something asked, and
// device ids within the limits.
bool IsValidPageMediaAccessRecord(const PageMediaAccessRecord& record);

namespace frame_page_requests {

// clang-format off
using RequestMediaAccess =
    ipc::CallMethod<FramePageRequests, 0x4C1D5101, PageMediaAccessRecord,
                    PageMediaAccessReply>;
// clang-format on

}  // namespace frame_page_requests

}  // namespace engine

#endif  // ENGINE_CONTENT_INTERFACES_FRAME_MEDIA_REQUESTS_H_

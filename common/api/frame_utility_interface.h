// FrameUtilityInterface: the small per-frame interface from a renderer frame
// to the main process for notices and queries that are not page messages:
// the frame's first visually non-empty layout, a temporary zoom level the
// frame set, and the runtime's permission query of the frame. The renderer
// asks for it by kName through the frame's associated interfaces; in the
// main process one FrameUtilityHandler per request serves it.
//
// The three methods keep their ids whatever the order of the lines below.
#ifndef COMMON_API_FRAME_UTILITY_INTERFACE_H_
#define COMMON_API_FRAME_UTILITY_INTERFACE_H_

#include <cstdint>
#include <tuple>

#include "engine/ipc/interface_method.h"
#include "engine/ipc/record_codec.h"

namespace vornelle {

struct FrameUtilityInterface {
  static constexpr char kName[] = "vornelle.FrameUtility";
};

// The first-layout report carries nothing but the record header.
struct FrameFirstLayoutParams {
  static constexpr auto Fields() { return std::make_tuple(); }
};

struct FrameTemporaryZoomParams {
  double zoom_level = 0;
  static constexpr auto Fields() {
    return std::make_tuple(
        engine::ipc::RecordField(&FrameTemporaryZoomParams::zoom_level));
  }
};

// The permissions a frame may ask about.
enum class FramePermissionName : int32_t {
  // Whether the frame's content may act without the user's say: under the
  // page option contentPermissionChecks, run its scripts, load its images
  // and use its storage. The main process answers with the automatic
  // fullscreen permission's check (granted at once while the page shows a
  // fullscreen element).
  kFullscreen = 0,
  kMaxValue = kFullscreen,
};

struct FramePermissionQueryParams {
  FramePermissionName name = FramePermissionName::kFullscreen;
  // The asking frame's token; a token of another frame is denied.
  uint64_t frame_token_high = 0;
  uint64_t frame_token_low = 0;
  static constexpr auto Fields() {
    using R = FramePermissionQueryParams;
    return std::make_tuple(engine::ipc::RecordField(&R::name),
                           engine::ipc::RecordField(&R::frame_token_high),
                           engine::ipc::RecordField(&R::frame_token_low));
  }
};

// 0 granted, 1 denied, 2 ask.
struct FramePermissionStatusReply {
  int32_t status = 1;
  static constexpr auto Fields() {
    return std::make_tuple(
        engine::ipc::RecordField(&FramePermissionStatusReply::status));
  }
};

inline constexpr int32_t kFramePermissionGranted = 0;
inline constexpr int32_t kFramePermissionDenied = 1;

namespace frame_utility {

// clang-format off
using NotifyFirstLayout = engine::ipc::OneWayMethod<
    FrameUtilityInterface, 0x5A316AAB, FrameFirstLayoutParams>;
using SetTemporaryZoom = engine::ipc::OneWayMethod<
    FrameUtilityInterface, 0x616D40D2, FrameTemporaryZoomParams>;
// The renderer's thread waits for the answer.
using QueryPermission = engine::ipc::CallMethod<
    FrameUtilityInterface, 0x0FC976B2, FramePermissionQueryParams,
    FramePermissionStatusReply, engine::ipc::kSyncCall>;
// clang-format on

}  // namespace frame_utility

}  // namespace vornelle

#endif  // COMMON_API_FRAME_UTILITY_INTERFACE_H_

// RendererControl: what the main process asks of a renderer process as a
// whole. Bound by name on the renderer's channel; the renderer serves it on
// its main thread.
#ifndef ENGINE_CONTENT_INTERFACES_RENDERER_CONTROL_H_
#define ENGINE_CONTENT_INTERFACES_RENDERER_CONTROL_H_

#include <cstdint>
#include <tuple>

#include "engine/content/interfaces/engine_web_preferences.h"
#include "engine/content/interfaces/frame_control.h"
#include "engine/content/interfaces/frame_host_channel.h"
#include "engine/ipc/interface_method.h"
#include "engine/ipc/pending_receiver.h"
#include "engine/ipc/pending_remote.h"
#include "engine/ipc/record_codec.h"

namespace engine {

struct RendererControl {
  static constexpr char kName[] = "vornelle.content.RendererControl";
};

struct CreatePageRecord {
  // Routing ids in this renderer, from the main process.
  int32_t page_routing_id = 0;
  int32_t main_frame_routing_id = 0;
  // Browser-wide id of the main frame's node.
  int32_t frame_tree_node_id = 0;
  // The main frame's token (a random 128-bit value).
  uint64_t frame_token_high = 0;
  uint64_t frame_token_low = 0;
  bool hidden = false;
  ipc::PendingReceiver<FrameControl> frame;
  ipc::PendingRemote<FrameHostChannel> frame_host;
  // The view's size in DIPs and its scale (physical pixels per DIP).
  int32_t width = 0;
  int32_t height = 0;
  double device_scale_factor = 1.0;
  // What the navigator of the frame's first documents says, until a commit
  // brings the facts of its own document.
  NavigatorInfoRecord navigator;
  static constexpr auto Fields() {
    using R = CreatePageRecord;
    return std::make_tuple(
        ipc::RecordField(&R::page_routing_id),
        ipc::RecordField(&R::main_frame_routing_id),
        ipc::RecordField(&R::frame_tree_node_id),
        ipc::RecordField(&R::frame_token_high),
        ipc::RecordField(&R::frame_token_low), ipc::RecordField(&R::hidden),
        ipc::RecordField(&R::frame), ipc::RecordField(&R::frame_host),
        ipc::RecordField(&R::width), ipc::RecordField(&R::height),
        ipc::RecordField(&R::device_scale_factor),
        ipc::RecordField(&R::navigator));
  }
};

struct ClosePageRecord {
  int32_t page_routing_id = 0;
  static constexpr auto Fields() {
    return std::make_tuple(ipc::RecordField(&ClosePageRecord::page_routing_id));
  }
};

struct UpdatePagePreferencesRecord {
  int32_t page_routing_id = 0;
  EngineWebPreferences preferences;
  static constexpr auto Fields() {
    using R = UpdatePagePreferencesRecord;
    return std::make_tuple(ipc::RecordField(&R::page_routing_id),
                           ipc::RecordField(&R::preferences));
  }
};

namespace renderer_control {

// clang-format off
// Makes a page with its main frame, which holds the initial empty document.
using CreatePage = ipc::OneWayMethod<RendererControl, 0x4C1D0E01,
                                     CreatePageRecord>;
// Ends the page and its frames; the document's pagehide and unload
// handlers run first unless they ran already.
using ClosePage = ipc::OneWayMethod<RendererControl, 0x4C1D0E02,
                                    ClosePageRecord>;
// Replaces the page's web preferences (sent after CreatePage, before the
// first commit); what the page does afterwards follows them.
using UpdatePagePreferences = ipc::OneWayMethod<RendererControl, 0x4C1D0E70,
                                                UpdatePagePreferencesRecord>;
// clang-format on

}  // namespace renderer_control

}  // namespace engine

#endif  // ENGINE_CONTENT_INTERFACES_RENDERER_CONTROL_H_

// The messages of a frame's sub-frames (<iframe>): a document asks the main
// process for a child frame, which answers with the child's ids and ends
// (the child runs in the same renderer, as a page of its own with its own
// document and window), and tells it when a child frame goes. Methods of
// FrameHostChannel (frame -> main process) and FrameControl (main process ->
// frame).
#ifndef ENGINE_CONTENT_INTERFACES_FRAME_CHILD_MESSAGES_H_
#define ENGINE_CONTENT_INTERFACES_FRAME_CHILD_MESSAGES_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <tuple>

#include "engine/content/interfaces/frame_control.h"
#include "engine/content/interfaces/frame_host_channel.h"
#include "engine/ipc/interface_method.h"
#include "engine/ipc/pending_receiver.h"
#include "engine/ipc/pending_remote.h"
#include "engine/ipc/record_codec.h"

namespace engine {

// Longest frame name a renderer sends (the renderer cuts longer ones).
inline constexpr size_t kMaxFrameNameBytes = 4096;

struct CreateChildFrameRecord {
  // The routing id of the frame asking (the frame whose channel carries the
  // request; anything else is forged).
  int32_t parent_routing_id = 0;
  // The name its element gives it (at most kMaxFrameNameBytes).
  std::string frame_name;
  static constexpr auto Fields() {
    using R = CreateChildFrameRecord;
    return std::make_tuple(ipc::RecordField(&R::parent_routing_id),
                           ipc::RecordField(&R::frame_name));
  }
};

struct CreateChildFrameReply {
  // False when the main process made no frame (the frame is going, or the
  // tree is at its limits): the element stays without one.
  bool created = false;
  // The child, as RendererControl.CreatePage gives a page.
  int32_t page_routing_id = 0;
  int32_t frame_routing_id = 0;
  int32_t frame_tree_node_id = 0;
  uint64_t frame_token_high = 0;
  uint64_t frame_token_low = 0;
  ipc::PendingReceiver<FrameControl> frame;
  ipc::PendingRemote<FrameHostChannel> frame_host;
  static constexpr auto Fields() {
    using R = CreateChildFrameReply;
    return std::make_tuple(
        ipc::RecordField(&R::created), ipc::RecordField(&R::page_routing_id),
        ipc::RecordField(&R::frame_routing_id),
        ipc::RecordField(&R::frame_tree_node_id),
        ipc::RecordField(&R::frame_token_high),
        ipc::RecordField(&R::frame_token_low), ipc::RecordField(&R::frame),
        ipc::RecordField(&R::frame_host));
  }
};

struct DetachChildFrameRecord {
  // The routing id of one of the asking frame's children.
  int32_t child_routing_id = 0;
  static constexpr auto Fields() {
    return std::make_tuple(
        ipc::RecordField(&DetachChildFrameRecord::child_routing_id));
  }
};

// A sub-frame's navigation ended without a commit (cancelled, refused, a
// download): the document holding the frame's element stops waiting for it.
struct SubFrameNavigationEndedRecord {
  int32_t net_error = 0;
  static constexpr auto Fields() {
    return std::make_tuple(
        ipc::RecordField(&SubFrameNavigationEndedRecord::net_error));
  }
};

namespace frame_control {

// clang-format off
using SubFrameNavigationEnded =
    ipc::OneWayMethod<FrameControl, 0x4C1D0F90, SubFrameNavigationEndedRecord>;
// clang-format on

}  // namespace frame_control

namespace frame_host_channel {

// clang-format off
// A connected <iframe>: the main process adds the child frame (or refuses)
// and answers before the page's script goes on.
using CreateChildFrame = ipc::CallMethod<FrameHostChannel, 0x4C1D1090,
                                         CreateChildFrameRecord,
                                         CreateChildFrameReply, ipc::kSyncCall>;
// The child's element left the document: the child frame and its own
// children go. A routing id that is none of this frame's children is forged.
using DetachChildFrame = ipc::OneWayMethod<FrameHostChannel, 0x4C1D1091,
                                           DetachChildFrameRecord>;
// clang-format on

}  // namespace frame_host_channel
}  // namespace engine

#endif  // ENGINE_CONTENT_INTERFACES_FRAME_CHILD_MESSAGES_H_

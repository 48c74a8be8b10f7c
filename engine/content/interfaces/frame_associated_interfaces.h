// Interfaces the main process opens on a frame of a renderer: the other
// direction of FrameHostChannel.GetAssociatedInterface. The main process
// sends RendererControl.BindFrameAssociatedInterface with the frame's
// routing id, the interface's name and the end to bind; the renderer offers
// the end to the frame's observers, in the order they were added, and the
// first that takes it binds it. An end no observer takes, or one for a frame
// that has gone, is closed at once (the main process sees a disconnect).
//
// The request travels on the renderer's control pipe, behind the
// CreatePage that made the frame, so a frame is always known when its first
// request arrives.
#ifndef ENGINE_CONTENT_INTERFACES_FRAME_ASSOCIATED_INTERFACES_H_
#define ENGINE_CONTENT_INTERFACES_FRAME_ASSOCIATED_INTERFACES_H_

#include <cstdint>
#include <string>
#include <tuple>

#include "engine/content/interfaces/renderer_control.h"
#include "engine/ipc/interface_method.h"
#include "engine/ipc/record_codec.h"
#include "engine/ipc/scoped_endpoint.h"

namespace engine {

struct FrameInterfaceBindRecord {
  int32_t frame_routing_id = 0;
  // The interface's name (its kName).
  std::string name;
  ipc::ScopedEndpoint end;
  static constexpr auto Fields() {
    using R = FrameInterfaceBindRecord;
    return std::make_tuple(ipc::RecordField(&R::frame_routing_id),
                           ipc::RecordField(&R::name),
                           ipc::RecordField(&R::end));
  }
};

namespace renderer_control {

// clang-format off
using BindFrameAssociatedInterface = ipc::OneWayMethod<
    RendererControl, 0x4C1D0EB0, FrameInterfaceBindRecord>;
// clang-format on

}  // namespace renderer_control

}  // namespace engine

#endif  // ENGINE_CONTENT_INTERFACES_FRAME_ASSOCIATED_INTERFACES_H_

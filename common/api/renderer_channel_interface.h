// RendererChannel: how the main process reaches the runtime's script in a
// page. Each frame of a renderer serves it on an interface associated with
// the frame (the main process asks for it by kName once the frame is ready);
// a message is handed to the "onMessage" method of the delivery object that
// the runtime's page script keeps on the global of its context (the isolated
// world's when the page is isolated, the main world's otherwise).
//
// The three methods keep their ids whatever the order of the lines below.
#ifndef COMMON_API_RENDERER_CHANNEL_INTERFACE_H_
#define COMMON_API_RENDERER_CHANNEL_INTERFACE_H_

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "common/api/port_connector.h"
#include "engine/process/scoped_fd.h"
#include "engine/ipc/interface_method.h"
#include "engine/ipc/record_codec.h"

namespace vornelle {

struct RendererChannel {
  static constexpr char kName[] = "vornelle.RendererChannel";
};

// A message on `channel`; `internal` marks the runtime's own messages.
struct RendererDeliverParams {
  bool internal = false;
  std::string channel;
  // The arguments, serialised as one structured-clone message.
  std::vector<uint8_t> arguments;
  static constexpr auto Fields() {
    using R = RendererDeliverParams;
    return std::make_tuple(engine::ipc::RecordField(&R::internal),
                           engine::ipc::RecordField(&R::channel),
                           engine::ipc::RecordField(&R::arguments));
  }
};

// One value with the message ports it transfers.
struct RendererDeliverWithPortsParams {
  std::string channel;
  PortMessageRecord message;
  static constexpr auto Fields() {
    using R = RendererDeliverWithPortsParams;
    return std::make_tuple(engine::ipc::RecordField(&R::channel),
                           engine::ipc::RecordField(&R::message));
  }
};

// A file opened for writing by the main process; the frame's isolate writes
// a heap snapshot into it.
struct RendererHeapSnapshotParams {
  engine::ScopedFd file;
  static constexpr auto Fields() {
    return std::make_tuple(
        engine::ipc::RecordField(&RendererHeapSnapshotParams::file));
  }
};

struct RendererHeapSnapshotReply {
  bool success = false;
  static constexpr auto Fields() {
    return std::make_tuple(
        engine::ipc::RecordField(&RendererHeapSnapshotReply::success));
  }
};

namespace renderer_channel {

// clang-format off
using Deliver = engine::ipc::OneWayMethod<
    RendererChannel, 0x398C145D, RendererDeliverParams>;
using DeliverWithPorts = engine::ipc::OneWayMethod<
    RendererChannel, 0x03AB18AB, RendererDeliverWithPortsParams>;
using WriteHeapSnapshot = engine::ipc::CallMethod<
    RendererChannel, 0x410BBCFF, RendererHeapSnapshotParams,
    RendererHeapSnapshotReply>;
// clang-format on

}  // namespace renderer_channel

}  // namespace vornelle

#endif  // COMMON_API_RENDERER_CHANNEL_INTERFACE_H_

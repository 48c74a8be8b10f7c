// The records of a channel's own control messages (the hello handshake, an end
// closed with its reason, an interface bound by name), as the channel writes
// and reads them. Shared with the IPC fuzz target and its seed writer.
#ifndef ENGINE_IPC_CHANNEL_CONTROL_RECORDS_H_
#define ENGINE_IPC_CHANNEL_CONTROL_RECORDS_H_

#include <cstdint>
#include <string>
#include <tuple>

#include "engine/ipc/record_codec.h"
#include "engine/ipc/scoped_endpoint.h"

namespace engine::ipc {

// Interface id of the channel's own control messages, and their names.
inline constexpr uint32_t kControlInterfaceId = 0xFFFFFFFFu;
inline constexpr uint32_t kHelloName = 0;
inline constexpr uint32_t kEndpointClosedName = 1;
inline constexpr uint32_t kBindInterfaceName = 2;

struct HelloParams {
  uint32_t protocol = 0;
  int32_t pid = 0;
  static constexpr auto Fields() {
    return std::make_tuple(RecordField(&HelloParams::protocol),
                           RecordField(&HelloParams::pid));
  }
};

struct EndpointClosedParams {
  uint32_t id = 0;
  bool has_reason = false;
  uint32_t code = 0;
  std::string description;
  static constexpr auto Fields() {
    return std::make_tuple(RecordField(&EndpointClosedParams::id),
                           RecordField(&EndpointClosedParams::has_reason),
                           RecordField(&EndpointClosedParams::code),
                           RecordField(&EndpointClosedParams::description));
  }
};

struct BindInterfaceParams {
  std::string name;
  ScopedEndpoint end;
  static constexpr auto Fields() {
    return std::make_tuple(RecordField(&BindInterfaceParams::name),
                           RecordField(&BindInterfaceParams::end));
  }
};

}  // namespace engine::ipc

#endif  // ENGINE_IPC_CHANNEL_CONTROL_RECORDS_H_

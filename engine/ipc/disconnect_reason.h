// DisconnectReason: why the peer closed its end of an interface, when it said
// so.
#ifndef ENGINE_IPC_DISCONNECT_REASON_H_
#define ENGINE_IPC_DISCONNECT_REASON_H_

#include <cstdint>
#include <string>

namespace engine::ipc {

struct DisconnectReason {
  uint32_t code = 0;
  std::string description;
  bool operator==(const DisconnectReason&) const = default;
};

}  // namespace engine::ipc

#endif  // ENGINE_IPC_DISCONNECT_REASON_H_

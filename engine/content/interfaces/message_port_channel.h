// MessagePortChannel: what travels on the pipe between two entangled message
// ports. Each port is one end of its own pipe; a message carries the
// structured clone of its value and the pipe ends of the ports it transfers,
// so either end can be in this renderer, in another one or in the main
// process. The receiving port checks every record (a record that does not
// decode closes the port).
#ifndef ENGINE_CONTENT_INTERFACES_MESSAGE_PORT_CHANNEL_H_
#define ENGINE_CONTENT_INTERFACES_MESSAGE_PORT_CHANNEL_H_

#include <cstdint>
#include <tuple>
#include <vector>

#include "engine/ipc/interface_method.h"
#include "engine/ipc/record_codec.h"
#include "engine/ipc/scoped_endpoint.h"

namespace engine {

struct MessagePortChannel {
  static constexpr char kName[] = "vornelle.content.MessagePortChannel";
};

// The clone bytes of a port message, the same wherever the port's ends live
// (pages, the main process, utility processes): the envelope (the byte
// kPortCloneEnvelopeTag and the version kPortCloneEnvelopeVersion as a
// varint), then the serialiser's header and the value. A port the message
// transfers may appear in the value as a host object: the byte
// kPortHostObjectTag and the port's index in the record's `ports` (a varint).
// No bytes at all: a message without a value.
inline constexpr uint8_t kPortCloneEnvelopeTag = 0xFF;
inline constexpr uint32_t kPortCloneEnvelopeVersion = 19;
inline constexpr uint8_t kPortHostObjectTag = 'p';

struct PortMessageRecord {
  // The structured clone of the message (see above); transferred array
  // buffers travel inside it by content.
  std::vector<uint8_t> data;
  // The ports the message transfers, in the order of its transfer list.
  std::vector<ipc::ScopedEndpoint> ports;
  static constexpr auto Fields() {
    using R = PortMessageRecord;
    return std::make_tuple(ipc::RecordField(&R::data),
                           ipc::RecordField(&R::ports));
  }
};

namespace message_port_channel {
using PostMessage =
    ipc::OneWayMethod<MessagePortChannel, 0x4C1D2B00, PortMessageRecord>;
}  // namespace message_port_channel

}  // namespace engine

#endif  // ENGINE_CONTENT_INTERFACES_MESSAGE_PORT_CHANNEL_H_

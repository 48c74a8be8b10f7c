// The runtime's names for the message-port pipe that pages and the runtime
// share (engine/content/interfaces/message_port_connector.h): one wire form
// for a port end wherever it lives.
#ifndef COMMON_API_PORT_CONNECTOR_H_
#define COMMON_API_PORT_CONNECTOR_H_

#include "engine/content/interfaces/message_port_channel.h"
#include "engine/content/interfaces/message_port_connector.h"

namespace vornelle {

using engine::BuildPortMessage;
using engine::DecodePortMessage;
using engine::PortMessageRecord;
using PortConnector = engine::MessagePortConnector;

inline constexpr uint32_t kPortMessageId =
    engine::message_port_channel::PostMessage::kId;
// The name port pipes go by in bad-message reports.
inline constexpr const char* kPortInterfaceName =
    engine::MessagePortChannel::kName;

}  // namespace vornelle

#endif  // COMMON_API_PORT_CONNECTOR_H_

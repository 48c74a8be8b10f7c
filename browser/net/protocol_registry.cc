// The custom protocol registry of a browser context (placeholder).
#include "browser/net/protocol_registry.h"

namespace vornelle {

ProtocolRegistry::ProtocolRegistry() = default;
ProtocolRegistry::~ProtocolRegistry() = default;

}  // namespace vornelle

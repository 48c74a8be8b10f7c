// ProtocolRegistry: the custom protocol handlers of one browser context.
#ifndef BROWSER_NET_PROTOCOL_REGISTRY_H_
#define BROWSER_NET_PROTOCOL_REGISTRY_H_

namespace vornelle {

// A placeholder the browser context creates in its constructor and owns: the
// network interception work adds the schemes the session registers and the
// loader factories made from them. UI thread.
class ProtocolRegistry {
 public:
  ProtocolRegistry();
  ProtocolRegistry(const ProtocolRegistry&) = delete;
  ProtocolRegistry& operator=(const ProtocolRegistry&) = delete;
  ~ProtocolRegistry();
};

}  // namespace vornelle

#endif  // BROWSER_NET_PROTOCOL_REGISTRY_H_

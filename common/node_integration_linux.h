// The Linux form of the Node integration: the polling thread waits on the
// loop's epoll descriptor with the time-out the owner's thread read from the
// loop.
#ifndef COMMON_NODE_INTEGRATION_LINUX_H_
#define COMMON_NODE_INTEGRATION_LINUX_H_

#include "common/node_integration.h"

namespace vornelle {

class NodeIntegrationLinux : public NodeIntegration {
 public:
  explicit NodeIntegrationLinux(NodeProcessKind kind);
  ~NodeIntegrationLinux() override;

 private:
  // NodeIntegration:
  void PollEvents(int timeout_ms) override;

  // An epoll set of our own holding the loop's backend descriptor: it
  // becomes readable when the loop has an event, and waiting on it takes
  // nothing from the loop.
  int epoll_fd_ = -1;
};

}  // namespace vornelle

#endif  // COMMON_NODE_INTEGRATION_LINUX_H_

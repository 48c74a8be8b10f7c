// Polling the loop's epoll descriptor.
#include "common/node_integration_linux.h"

#include <errno.h>
#include <sys/epoll.h>
#include <unistd.h>

#include <cstring>

#include "engine/base/check.h"

namespace vornelle {

// static
std::unique_ptr<NodeIntegration> NodeIntegration::CreateForPlatform(
    NodeProcessKind kind) {
  return std::make_unique<NodeIntegrationLinux>(kind);
}

NodeIntegrationLinux::NodeIntegrationLinux(NodeProcessKind kind)
    : NodeIntegration(kind), epoll_fd_(epoll_create1(EPOLL_CLOEXEC)) {
  CHECK(epoll_fd_ >= 0) << "epoll_create1: " << strerror(errno);
  epoll_event event = {};
  // Without EPOLLET the watch is level-triggered: the descriptor stays ready until the loop takes
  // its events, so a wait that begins after an event arrived still returns at once.
  event.events = EPOLLIN;
  event.data.fd = uv_backend_fd(uv_loop_);
  CHECK(epoll_ctl(epoll_fd_, EPOLL_CTL_ADD, event.data.fd, &event) == 0)
      << "cannot watch the loop's backend descriptor: " << strerror(errno);
}

NodeIntegrationLinux::~NodeIntegrationLinux() {
  // The polling thread may be waiting on the descriptor: end it first.
  StopEmbedThread();
  close(epoll_fd_);
}

void NodeIntegrationLinux::PollEvents(int timeout_ms) {
  // One slot is enough, and it is not read: the set holds a single descriptor, so returning is the
  // whole message.
  epoll_event event;
  int result;
  // A signal can end the wait with EINTR; waiting again keeps that from passing for an event or a
  // time-out.
  do {
    result = epoll_wait(epoll_fd_, &event, 1, timeout_ms);
  } while (result == -1 && errno == EINTR);
}

}  // namespace vornelle

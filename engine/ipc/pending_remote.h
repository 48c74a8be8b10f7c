// PendingRemote<I>: the calling end of interface I before a Remote binds it; it
// may be sent to another process in a record (as an endpoint field). Destroying
// it closes the end.
#ifndef ENGINE_IPC_PENDING_REMOTE_H_
#define ENGINE_IPC_PENDING_REMOTE_H_

#include <utility>

#include "engine/ipc/pending_endpoint.h"
#include "engine/ipc/scoped_endpoint.h"

namespace engine::ipc {

template <typename Interface>
class PendingRemote : public internal::PendingEndpoint {
 public:
  PendingRemote() = default;
  explicit PendingRemote(ScopedEndpoint end)
      : PendingEndpoint(std::move(end)) {}
};

template <typename Interface>
struct FieldCodec<PendingRemote<Interface>>
    : internal::PendingEndpointCodec<PendingRemote<Interface>> {};

// Associated interfaces share their channel's order with every other end on it,
// so their pending ends are the same types.
template <typename Interface>
using PendingAssociatedRemote = PendingRemote<Interface>;

}  // namespace engine::ipc

#endif  // ENGINE_IPC_PENDING_REMOTE_H_

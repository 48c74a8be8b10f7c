// PendingReceiver<I>: the implementing end of interface I before a Receiver
// binds it; it may be sent to another process in a record (as an endpoint
// field). Destroying it closes the end.
#ifndef ENGINE_IPC_PENDING_RECEIVER_H_
#define ENGINE_IPC_PENDING_RECEIVER_H_

#include <utility>

#include "engine/ipc/pending_endpoint.h"
#include "engine/ipc/scoped_endpoint.h"

namespace engine::ipc {

template <typename Interface>
class PendingReceiver : public internal::PendingEndpoint {
 public:
  PendingReceiver() = default;
  explicit PendingReceiver(ScopedEndpoint end)
      : PendingEndpoint(std::move(end)) {}
};

template <typename Interface>
struct FieldCodec<PendingReceiver<Interface>>
    : internal::PendingEndpointCodec<PendingReceiver<Interface>> {};

// Associated interfaces share their channel's order with every other end on it,
// so their pending ends are the same types.
template <typename Interface>
using PendingAssociatedReceiver = PendingReceiver<Interface>;

}  // namespace engine::ipc

#endif  // ENGINE_IPC_PENDING_RECEIVER_H_

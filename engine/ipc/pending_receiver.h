// PendingReceiver<I>: the implementing end of interface I before a Receiver
// binds it; it may be sent to another process in a record (as an endpoint
// field). Destroying it closes the end.
#ifndef ENGINE_IPC_PENDING_RECEIVER_H_
#define ENGINE_IPC_PENDING_RECEIVER_H_

#include <utility>

#include "engine/ipc/scoped_endpoint.h"

namespace engine::ipc {

template <typename Interface>
class PendingReceiver {
 public:
  PendingReceiver() = default;
  explicit PendingReceiver(ScopedEndpoint end) : end_(std::move(end)) {}
  PendingReceiver(PendingReceiver&&) noexcept = default;
  PendingReceiver& operator=(PendingReceiver&&) noexcept = default;

  bool is_valid() const { return end_.is_valid(); }
  ScopedEndpoint PassEndpoint() { return std::move(end_); }
  ScopedEndpoint& endpoint() { return end_; }

 private:
  ScopedEndpoint end_;
};

template <typename Interface>
struct FieldCodec<PendingReceiver<Interface>> {
  using Inner = FieldCodec<ScopedEndpoint>;
  static constexpr uint32_t kSize = Inner::kSize;
  static constexpr uint32_t kAlign = Inner::kAlign;
  static constexpr bool kIsBit = false;
  static void Encode(RecordEncoder& e,
                     FieldSlot slot,
                     PendingReceiver<Interface>& value) {
    Inner::Encode(e, slot, value.endpoint());
  }
  static bool Decode(RecordDecoder& d,
                     FieldSlot slot,
                     PendingReceiver<Interface>* value) {
    return Inner::Decode(d, slot, &value->endpoint());
  }
};

// Associated interfaces share their channel's order with every other end on it,
// so their pending ends are the same types.
template <typename Interface>
using PendingAssociatedReceiver = PendingReceiver<Interface>;

}  // namespace engine::ipc

#endif  // ENGINE_IPC_PENDING_RECEIVER_H_

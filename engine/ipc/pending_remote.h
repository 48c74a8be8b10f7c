// PendingRemote<I>: the calling end of interface I before a Remote binds it; it
// may be sent to another process in a record (as an endpoint field). Destroying
// it closes the end.
#ifndef ENGINE_IPC_PENDING_REMOTE_H_
#define ENGINE_IPC_PENDING_REMOTE_H_

#include <utility>

#include "engine/ipc/scoped_endpoint.h"

namespace engine::ipc {

template <typename Interface>
class PendingRemote {
 public:
  PendingRemote() = default;
  explicit PendingRemote(ScopedEndpoint end) : end_(std::move(end)) {}
  PendingRemote(PendingRemote&&) noexcept = default;
  PendingRemote& operator=(PendingRemote&&) noexcept = default;

  bool is_valid() const { return end_.is_valid(); }
  ScopedEndpoint PassEndpoint() { return std::move(end_); }
  ScopedEndpoint& endpoint() { return end_; }

 private:
  ScopedEndpoint end_;
};

template <typename Interface>
struct FieldCodec<PendingRemote<Interface>> {
  using Inner = FieldCodec<ScopedEndpoint>;
  static constexpr uint32_t kSize = Inner::kSize;
  static constexpr uint32_t kAlign = Inner::kAlign;
  static constexpr bool kIsBit = false;
  static void Encode(RecordEncoder& e,
                     FieldSlot slot,
                     PendingRemote<Interface>& value) {
    Inner::Encode(e, slot, value.endpoint());
  }
  static bool Decode(RecordDecoder& d,
                     FieldSlot slot,
                     PendingRemote<Interface>* value) {
    return Inner::Decode(d, slot, &value->endpoint());
  }
};

// Associated interfaces share their channel's order with every other end on it,
// so their pending ends are the same types.
template <typename Interface>
using PendingAssociatedRemote = PendingRemote<Interface>;

}  // namespace engine::ipc

#endif  // ENGINE_IPC_PENDING_REMOTE_H_

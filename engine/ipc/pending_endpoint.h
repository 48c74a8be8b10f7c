// PendingEndpoint: what PendingRemote<I> and PendingReceiver<I> share, the sole
// ownership of one end that nobody has bound yet. In records both are the
// endpoint field of the end they hold.
#ifndef ENGINE_IPC_PENDING_ENDPOINT_H_
#define ENGINE_IPC_PENDING_ENDPOINT_H_

#include <cstdint>
#include <utility>

#include "engine/ipc/scoped_endpoint.h"

namespace engine::ipc::internal {

class PendingEndpoint {
 public:
  bool is_valid() const { return end_.is_valid(); }
  ScopedEndpoint PassEndpoint() { return std::move(end_); }
  ScopedEndpoint& endpoint() { return end_; }

 protected:
  PendingEndpoint() = default;
  explicit PendingEndpoint(ScopedEndpoint end) : end_(std::move(end)) {}
  PendingEndpoint(PendingEndpoint&&) noexcept = default;
  PendingEndpoint& operator=(PendingEndpoint&&) noexcept = default;
  ~PendingEndpoint() = default;

 private:
  ScopedEndpoint end_;
};

// The field codec of a pending end type: that of the end it holds.
template <typename Pending>
struct PendingEndpointCodec {
  using Inner = FieldCodec<ScopedEndpoint>;
  static constexpr uint32_t kSize = Inner::kSize;
  static constexpr uint32_t kAlign = Inner::kAlign;
  static constexpr bool kIsBit = false;
  static void Encode(RecordEncoder& e, FieldSlot slot, Pending& value) {
    Inner::Encode(e, slot, value.endpoint());
  }
  static bool Decode(RecordDecoder& d, FieldSlot slot, Pending* value) {
    return Inner::Decode(d, slot, &value->endpoint());
  }
};

}  // namespace engine::ipc::internal

#endif  // ENGINE_IPC_PENDING_ENDPOINT_H_

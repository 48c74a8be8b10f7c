// SharedBytes: an immutable byte array that can travel in records without
// being copied on the receiving side. A decoded SharedBytes views the bytes in
// the message they arrived in and keeps that message's storage alive; copies
// share the same bytes. Meant for bulk payloads; small ones are as well served
// by std::vector<uint8_t>.
//
// Threading: the bytes never change, so copies may be used on any thread.
#ifndef ENGINE_IPC_SHARED_BYTES_H_
#define ENGINE_IPC_SHARED_BYTES_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "engine/ipc/record_codec.h"

namespace engine::ipc {

class SharedBytes {
 public:
  SharedBytes() = default;
  // Takes `bytes` over (no copy).
  explicit SharedBytes(std::vector<uint8_t> bytes) {
    auto owned = std::make_shared<const std::vector<uint8_t>>(std::move(bytes));
    view_ = *owned;
    owner_ = std::move(owned);
  }
  // A view of `view`, which `owner` keeps alive and unchanged.
  SharedBytes(std::shared_ptr<const void> owner, std::span<const uint8_t> view)
      : owner_(std::move(owner)), view_(view) {}

  std::span<const uint8_t> span() const { return view_; }
  const uint8_t* data() const { return view_.data(); }
  size_t size() const { return view_.size(); }
  bool empty() const { return view_.empty(); }
  const uint8_t* begin() const { return view_.data(); }
  const uint8_t* end() const { return view_.data() + view_.size(); }
  uint8_t operator[](size_t i) const { return view_[i]; }
  std::vector<uint8_t> ToVector() const { return {begin(), end()}; }
  // What keeps the bytes alive (null for an empty array).
  const std::shared_ptr<const void>& owner() const { return owner_; }

 private:
  std::shared_ptr<const void> owner_;
  std::span<const uint8_t> view_;
};

// Wire form: the same as std::vector<uint8_t> (an array of bytes), so either
// type can decode what the other encoded.
template <>
struct ObjectCodec<SharedBytes> {
  static constexpr bool kDefined = true;
  static size_t Encode(RecordEncoder& e, SharedBytes& value) {
    return e.AppendSharedArray(value.span(), value.owner());
  }
  static bool Decode(RecordDecoder& d, uint64_t offset, SharedBytes* value) {
    uint32_t count;
    if (!d.ClaimArray(offset, 8, &count))
      return false;
    std::span<const uint8_t> bytes(d.data_at(offset + 8), count);
    if (count == 0) {
      *value = SharedBytes();
    } else if (std::shared_ptr<const void> owner = d.ShareBytes()) {
      *value = SharedBytes(std::move(owner), bytes);
    } else {
      *value = SharedBytes(std::vector<uint8_t>(bytes.begin(), bytes.end()));
    }
    return true;
  }
};

}  // namespace engine::ipc

#endif  // ENGINE_IPC_SHARED_BYTES_H_

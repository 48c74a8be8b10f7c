// The records that carry a script value across a process or world boundary,
// serialised once.
#ifndef ENGINE_CONTENT_COMMON_STRUCTURED_CLONE_MESSAGE_H_
#define ENGINE_CONTENT_COMMON_STRUCTURED_CLONE_MESSAGE_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace engine {

// Identifies the sender of a message (16 bytes, as the IPC layer carries it).
using MessageSenderId = std::array<uint8_t, 16>;

// Allocates like std::allocator, but a value made without arguments is left
// uninitialised: growing a byte vector that a writer is about to fill does not
// zero the bytes first.
template <typename T>
struct UninitializedByteAllocator : std::allocator<T> {
  template <typename U>
  struct rebind {
    using other = UninitializedByteAllocator<U>;
  };

  UninitializedByteAllocator() = default;
  template <typename U>
  UninitializedByteAllocator(const UninitializedByteAllocator<U>&) noexcept {}

  template <typename U>
  void construct(U* place) noexcept {
    ::new (static_cast<void*>(place)) U;
  }
  template <typename U, typename... Args>
  void construct(U* place, Args&&... args) {
    ::new (static_cast<void*>(place)) U(std::forward<Args>(args)...);
  }
};

// The bytes of a message that owns them. resize() leaves new bytes unset: only
// writers that fill every byte they grow it by use it.
using EncodedMessageBytes =
    std::vector<uint8_t, UninitializedByteAllocator<uint8_t>>;

// A serialised value. |encoded_message| views the bytes; when the message owns
// them they live in |owned_encoded_message| and the view points into it.
// Move-only so the bytes are never copied by accident; moving keeps the view
// valid because a vector's buffer moves with it.
struct StructuredCloneMessage {
  StructuredCloneMessage();
  StructuredCloneMessage(StructuredCloneMessage&&) noexcept;
  StructuredCloneMessage& operator=(StructuredCloneMessage&&) noexcept;
  StructuredCloneMessage(const StructuredCloneMessage&) = delete;
  StructuredCloneMessage& operator=(const StructuredCloneMessage&) = delete;
  ~StructuredCloneMessage();

  // The sender id of messages that the embedder makes itself (not relayed from
  // a page).
  static MessageSenderId EmbedderSenderId();

  // Takes |bytes| as the owned storage and points the view at it.
  void TakeOwnedBytes(EncodedMessageBytes bytes);

  const uint8_t* data() const { return encoded_message_data; }
  size_t size() const { return encoded_message_size; }

  const uint8_t* encoded_message_data = nullptr;
  size_t encoded_message_size = 0;
  EncodedMessageBytes owned_encoded_message;
  MessageSenderId sender_id{};
};

// A message that also transfers objects to the receiver (message ports and
// other transferables). The transferred entries are named by the ids the IPC
// layer gives them; the users of this record fill and read them.
struct StructuredCloneTransferMessage : StructuredCloneMessage {
  StructuredCloneTransferMessage();
  StructuredCloneTransferMessage(StructuredCloneTransferMessage&&) noexcept;
  StructuredCloneTransferMessage& operator=(
      StructuredCloneTransferMessage&&) noexcept;
  ~StructuredCloneTransferMessage();

  std::vector<uint64_t> transferred_port_ids;
};

}  // namespace engine

#endif  // ENGINE_CONTENT_COMMON_STRUCTURED_CLONE_MESSAGE_H_

// Structured-clone message records.
#include "engine/content/common/structured_clone_message.h"

#include <utility>

namespace engine {

StructuredCloneMessage::StructuredCloneMessage() = default;

StructuredCloneMessage::StructuredCloneMessage(
    StructuredCloneMessage&& other) noexcept {
  *this = std::move(other);
}

StructuredCloneMessage& StructuredCloneMessage::operator=(
    StructuredCloneMessage&& other) noexcept {
  if (this == &other) {
    return *this;
  }
  // A view into the other's owned bytes stays valid after the vector moves (its
  // buffer moves with it); a view of bytes the other did not own is taken as it
  // is.
  encoded_message_data = other.encoded_message_data;
  encoded_message_size = other.encoded_message_size;
  owned_encoded_message = std::move(other.owned_encoded_message);
  sender_id = other.sender_id;
  other.encoded_message_data = nullptr;
  other.encoded_message_size = 0;
  other.owned_encoded_message.clear();
  return *this;
}

StructuredCloneMessage::~StructuredCloneMessage() = default;

// static
MessageSenderId StructuredCloneMessage::EmbedderSenderId() {
  // Fixed: receivers compare against it to tell the embedder's own messages
  // from relayed ones.
  return MessageSenderId{0x76, 0x6f, 0x72, 0x6e, 0x65, 0x6c, 0x6c, 0x65,
                         0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01};
}

void StructuredCloneMessage::TakeOwnedBytes(EncodedMessageBytes bytes) {
  owned_encoded_message = std::move(bytes);
  encoded_message_data = owned_encoded_message.data();
  encoded_message_size = owned_encoded_message.size();
}

StructuredCloneTransferMessage::StructuredCloneTransferMessage() = default;
StructuredCloneTransferMessage::StructuredCloneTransferMessage(
    StructuredCloneTransferMessage&&) noexcept = default;
StructuredCloneTransferMessage& StructuredCloneTransferMessage::operator=(
    StructuredCloneTransferMessage&&) noexcept = default;
StructuredCloneTransferMessage::~StructuredCloneTransferMessage() = default;

}  // namespace engine

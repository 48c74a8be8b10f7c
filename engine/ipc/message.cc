// Header writing and validation of Message.
#include "engine/ipc/message.h"

#include <cstring>
#include <utility>

#include "engine/ipc/buffer_pool.h"

namespace engine::ipc {

// Builds, checks and hands out the bytes of one IPC message. A message either owns its full
// buffer, possibly with large arrays still deferred, or keeps only a header copy in `bytes_` while
// `external_` owns the whole. Header fields are read and changed through `bytes_` in both states,
// and payload readers pick the source by testing `external_`. Received bytes pass CheckHeader
// before a message is made from them, and the later offset arithmetic relies on that.
Message::Message() = default;

Message::Message(uint32_t interface_id,
                 uint32_t name,
                 uint32_t flags,
                 uint64_t request_id) {
  RecordEncoder encoder(kHeaderBytes);
  WriteHeader(encoder, interface_id, name, flags, request_id);
  bytes_ = encoder.TakeBytes();
  header_bytes_ = kHeaderBytes;
}

Message::Message(MessageBytes bytes,
                 uint32_t header_bytes,
                 std::vector<Attachment> attachments)
    : bytes_(std::move(bytes)),
      header_bytes_(header_bytes),
      attachments_(std::move(attachments)) {}

Message::Message(Message&&) noexcept = default;
Message& Message::operator=(Message&& other) noexcept {
  if (this != &other) {
    BufferPool::Give(std::move(bytes_));
    bytes_ = std::move(other.bytes_);
    header_bytes_ = other.header_bytes_;
    attachments_ = std::move(other.attachments_);
    deferred_ = std::move(other.deferred_);
    // Emptying the source's list keeps its later reads from copying arrays into a buffer it has
    // given up.
    other.deferred_.clear();
    external_ = std::move(other.external_);
    // Moving a span only copies it, so the source's view is cleared explicitly along with its
    // owner.
    external_bytes_ = std::exchange(other.external_bytes_, {});
  }
  return *this;
}

std::span<const uint8_t> Message::payload() const {
  if (external_)
    return external_bytes_.subspan(header_bytes_);
  // Logically const: the first read fills the gaps left for deferred arrays, which is why both
  // members are mutable.
  CopyDeferredIn();
  return std::span<const uint8_t>(bytes_).subspan(header_bytes_);
}

// The header comes from `bytes_`, which holds any changed ids, and the rest from the external
// bytes. With a 32-byte header and 100 external bytes, `bytes_` grows from 32 to 100 and 68 bytes
// are copied in at offset 32.
MessageBytes Message::TakeBytes() {
  CopyDeferredIn();
  if (external_) {
    std::span<const uint8_t> rest = external_bytes_.subspan(header_bytes_);
    size_t at = bytes_.size();
    bytes_.resize(at + rest.size());
    std::memcpy(bytes_.data() + at, rest.data(), rest.size());
    external_.reset();
    external_bytes_ = {};
  }
  return std::move(bytes_);
}

MessageBytes Message::TakeBytes(std::vector<DeferredBytes>* deferred) {
  // An external message has no deferred arrays left, so it is joined into one buffer and
  // `*deferred` stays untouched.
  if (external_)
    return TakeBytes();
  *deferred = std::move(deferred_);
  deferred_.clear();
  return std::move(bytes_);
}

void Message::CopyDeferredIn() const {
  if (deferred_.empty())
    return;
  CopyDeferredBytes(deferred_, &bytes_);
  deferred_.clear();
}

std::shared_ptr<const void> Message::ShareBytes() {
  if (!external_) {
    // Has to happen before the buffer is shared, since shared bytes must not change afterwards.
    CopyDeferredIn();
    // Moving keeps the buffer where it is, so spans a decoder holds into it
    // stay valid. The buffer goes back to the pool when the last view dies.
    std::shared_ptr<MessageBytes> shared(new MessageBytes(std::move(bytes_)),
                                         [](MessageBytes* held) {
                                           BufferPool::Give(std::move(*held));
                                           delete held;
                                         });
    std::span<const uint8_t> header =
        std::span<const uint8_t>(*shared).first(header_bytes_);
    // `bytes_` was moved from above; refilling it with the header keeps the id and flag accessors
    // and the setters working.
    bytes_.assign(header.begin(), header.end());
    external_bytes_ = *shared;
    external_ = std::move(shared);
  }
  return external_;
}

Message::~Message() {
  // A large message's memory serves the next one.
  BufferPool::Give(std::move(bytes_));
}

void Message::WriteHeader(RecordEncoder& encoder,
                          uint32_t interface_id,
                          uint32_t name,
                          uint32_t flags,
                          uint64_t request_id) {
  size_t offset = encoder.Allocate(kHeaderBytes);
  encoder.Write<uint32_t>(offset, kHeaderBytes);
  encoder.Write<uint32_t>(offset + 4, 1);
  encoder.Write<uint32_t>(offset + 8, interface_id);
  encoder.Write<uint32_t>(offset + 12, name);
  encoder.Write<uint32_t>(offset + 16, flags);
  // Offset 20, the reserved word, is skipped and stays zero from the encoder's zero fill; the
  // 64-bit id thus lands on a multiple of 8.
  encoder.Write<uint64_t>(offset + 24, request_id);
}

uint32_t Message::ReadU32(size_t offset) const {
  uint32_t value;
  std::memcpy(&value, bytes_.data() + offset, 4);
  return value;
}

uint64_t Message::request_id() const {
  // A 24-byte version 0 header ends where the id would start, so reading on would return payload
  // bytes. A null message, with header size 0, also gets 0.
  if (header_bytes_ < kHeaderBytes)
    return 0;
  uint64_t value;
  std::memcpy(&value, bytes_.data() + 24, 8);
  return value;
}

void Message::set_interface_id(uint32_t id) {
  std::memcpy(bytes_.data() + 8, &id, 4);
}

// Does nothing on a header without an id field, where the write would overwrite payload.
void Message::set_request_id(uint64_t id) {
  if (header_bytes_ >= kHeaderBytes)
    std::memcpy(bytes_.data() + 24, &id, 8);
}

bool Message::Parse(MessageBytes bytes,
                    std::vector<Attachment> attachments,
                    Message* out,
                    const char** error) {
  uint32_t header_bytes;
  // The bytes are moved only after this check, so a failure leaves `*out` as it was.
  if (!CheckHeader(bytes, &header_bytes, error))
    return false;
  *out = Message(std::move(bytes), header_bytes, std::move(attachments));
  return true;
}

bool Message::ParseMapped(std::unique_ptr<SealedMemory> memory,
                          std::vector<Attachment> attachments,
                          Message* out,
                          const char** error) {
  uint32_t header_bytes;
  if (!CheckHeader(memory->bytes(), &header_bytes, error))
    return false;
  std::span<const uint8_t> header = memory->bytes().first(header_bytes);
  *out = Message(MessageBytes(header.begin(), header.end()), header_bytes,
                 std::move(attachments));
  // Set after the assignment, which resets the external members, and before `memory` is moved away
  // on the next step.
  out->external_bytes_ = memory->bytes();
  out->external_ = std::shared_ptr<const SealedMemory>(std::move(memory));
  return true;
}

bool Message::CheckHeader(std::span<const uint8_t> bytes,
                          uint32_t* header_bytes,
                          const char** error) {
  auto fail = [&](const char* reason) {
    *error = reason;
    return false;
  };
  // 24 bytes is the smallest header and covers the fields read below, the last of which ends at
  // byte 20.
  if (bytes.size() < 24)
    return fail("message shorter than its header");
  uint32_t num_bytes, version, flags;
  std::memcpy(&num_bytes, bytes.data(), 4);
  std::memcpy(&version, bytes.data() + 4, 4);
  std::memcpy(&flags, bytes.data() + 16, 4);
  // The upper bound keeps the payload's subspan in range; it may be empty. The multiple of 8 keeps
  // the payload's offset 8-byte aligned.
  if (num_bytes > bytes.size() || num_bytes % 8 != 0)
    return fail("message header size out of range");
  // Version 0 must be exactly 24 bytes; later versions may be longer than 32. A version 2 header
  // of 40 bytes passes, and its payload starts at 40.
  if (version == 0 ? num_bytes != 24 : num_bytes < kHeaderBytes)
    return fail("message header size does not match its version");
  if ((flags & kExpectsResponse) && (flags & kIsResponse))
    return fail("message both expects and is a response");
  if (version == 0 && (flags & (kExpectsResponse | kIsResponse)))
    return fail("request or response without a request id");
  if ((flags & kIsErrorResponse) && !(flags & kIsResponse))
    return fail("error flag on a message that is not a response");
  // Sync only qualifies a request or a response: flags 4 fail here, while 5 (request) and 6
  // (response) pass.
  if ((flags & kIsSync) && !(flags & (kExpectsResponse | kIsResponse)))
    return fail("sync flag on a message that is neither request nor response");
  *header_bytes = num_bytes;
  return true;
}

}  // namespace engine::ipc

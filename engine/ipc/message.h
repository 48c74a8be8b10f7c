// Message: one IPC message as it crosses a channel: a header {interface id,
// message id, flags, request id} and a payload record, in one buffer, plus the
// message's handle table.
//
// A built message may leave its large shared arrays out of its buffer
// (DeferredBytes) so that the channel sends them from where they are; every
// other reader of its bytes gets them copied in first.
//
// Header (a record of its own, version 1, 32 bytes): byte size u32, version
// u32, interface id u32, message id u32, flags u32, reserved u32, request id
// u64. Version 0 (24 bytes, no request id) is read too; it cannot carry a
// request or a response.
#ifndef ENGINE_IPC_MESSAGE_H_
#define ENGINE_IPC_MESSAGE_H_

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "engine/base/check.h"
#include "engine/ipc/attachment.h"
#include "engine/ipc/message_bytes.h"
#include "engine/ipc/record_codec.h"
#include "engine/ipc/sealed_memory.h"

namespace engine::ipc {

class Message final : private DecoderStorage {
 public:
  enum Flag : uint32_t {
    kExpectsResponse = 1u << 0,
    kIsResponse = 1u << 1,
    kIsSync = 1u << 2,
    // A response without a reply: the reply callback was destroyed without
    // being run.
    kIsErrorResponse = 1u << 3,
  };
  static constexpr uint32_t kHeaderBytes = 32;

  // A null message (no bytes).
  Message();
  // A message without payload yet; append the payload with the encoder of
  // WithPayload.
  Message(uint32_t interface_id,
          uint32_t name,
          uint32_t flags,
          uint64_t request_id);
  Message(Message&&) noexcept;
  Message& operator=(Message&&) noexcept;
  ~Message();

  // Builds a message whose payload is `params` (handles move into the message).
  template <RecordType R>
  static Message Build(uint32_t interface_id,
                       uint32_t name,
                       uint32_t flags,
                       uint64_t request_id,
                       R& params) {
    RecordEncoder encoder(kHeaderBytes + RecordLayout<R>::kSize + 64);
    WriteHeader(encoder, interface_id, name, flags, request_id);
    EncodeRecord(encoder, params);
    std::vector<DeferredBytes> deferred;
    Message message(encoder.TakeBytes(&deferred), kHeaderBytes,
                    encoder.TakeAttachments());
    message.deferred_ = std::move(deferred);
    return message;
  }

  // Validates the header of bytes received from a peer. On failure returns
  // false with the reason in `error`.
  static bool Parse(MessageBytes bytes,
                    std::vector<Attachment> attachments,
                    Message* out,
                    const char** error);
  // The same for a message whose bytes arrived in sealed memory: the header is
  // copied out (it changes on the way), the payload is read from the mapping.
  static bool ParseMapped(std::unique_ptr<SealedMemory> memory,
                          std::vector<Attachment> attachments,
                          Message* out,
                          const char** error);

  bool is_null() const { return bytes_.empty(); }
  uint32_t interface_id() const { return ReadU32(8); }
  uint32_t name() const { return ReadU32(12); }
  uint32_t flags() const { return ReadU32(16); }
  uint64_t request_id() const;
  bool has_flag(Flag flag) const { return (flags() & flag) != 0; }
  void set_interface_id(uint32_t id);
  void set_request_id(uint64_t id);

  std::span<const uint8_t> payload() const;
  // Header and payload in one buffer (copied together for a mapped message).
  MessageBytes TakeBytes();
  // The same with the deferred arrays of a built message left out: the buffer
  // bytes they stand for are unwritten, and the arrays go to `deferred`.
  MessageBytes TakeBytes(std::vector<DeferredBytes>* deferred);
  // The bytes of a message this process built (not of a mapped or decoded
  // one).
  const MessageBytes& bytes() const {
    CHECK(!external_) << "bytes of a mapped or shared message";
    CopyDeferredIn();
    return bytes_;
  }
  size_t size() const {
    return external_ ? external_bytes_.size() : bytes_.size();
  }
  std::vector<Attachment>& attachments() { return attachments_; }

  // Decodes and validates the payload. On failure returns false with the reason
  // in `error`. SharedBytes fields view the message's bytes rather than copy
  // them (the bytes then outlive the message as long as such a view does).
  template <RecordType R>
  bool DecodePayload(R* out, const char** error) {
    return DecodeRecord(payload(), attachments_, out, error, this);
  }

 private:
  Message(MessageBytes bytes,
          uint32_t header_bytes,
          std::vector<Attachment> attachments);
  static void WriteHeader(RecordEncoder& encoder,
                          uint32_t interface_id,
                          uint32_t name,
                          uint32_t flags,
                          uint64_t request_id);
  uint32_t ReadU32(size_t offset) const;
  // Writes the deferred arrays into `bytes_`.
  void CopyDeferredIn() const;
  // DecoderStorage: moves the whole message into shared storage, keeping a
  // copy of the header in `bytes_`.
  std::shared_ptr<const void> ShareBytes() override;

  static bool CheckHeader(std::span<const uint8_t> bytes,
                          uint32_t* header_bytes,
                          const char** error);

  // The header and payload, or, when the message lives in `external_`, a copy
  // of the header only (the one that counts: it may have been changed since).
  // Mutable, like `deferred_`, for copying the deferred arrays in on a first
  // read.
  mutable MessageBytes bytes_;
  // The arrays of a built message not yet in `bytes_` (never in the header).
  mutable std::vector<DeferredBytes> deferred_;
  uint32_t header_bytes_ = 0;
  std::vector<Attachment> attachments_;
  // The owner of the whole message when it is held elsewhere (the sealed
  // memory it arrived in, or shared storage since a decode viewed it), and its
  // bytes; null otherwise. The bytes never change while shared.
  std::shared_ptr<const void> external_;
  std::span<const uint8_t> external_bytes_;
};

}  // namespace engine::ipc

#endif  // ENGINE_IPC_MESSAGE_H_

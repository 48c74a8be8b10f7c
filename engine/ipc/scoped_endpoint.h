// ScopedEndpoint: the owner of one end of a message pipe that nobody has bound
// yet. Closes the end when destroyed. In records it is an endpoint field:
// {handle index u32, interface version u32}, the handle being the end in the
// message's handle table.
#ifndef ENGINE_IPC_SCOPED_ENDPOINT_H_
#define ENGINE_IPC_SCOPED_ENDPOINT_H_

#include <memory>
#include <utility>

#include "engine/base/ref_counted.h"
#include "engine/ipc/endpoint_core.h"
#include "engine/ipc/record_codec.h"

namespace engine::ipc {

// Passes the duty to close a pipe end from holder to holder. Moving empties the source, so the
// object that holds the end last closes it, unless release() gives the core away. For a message,
// Encode moves the endpoint into an EndpointAttachment in the encoder's handle table and writes
// index and version into the record; Decode takes the attachment by that index and builds a new
// ScopedEndpoint around the released core.
class ScopedEndpoint {
 public:
  ScopedEndpoint() = default;
  explicit ScopedEndpoint(scoped_refptr<EndpointCore> core,
                          uint32_t version = 0)
      : core_(std::move(core)), version_(version) {}
  ScopedEndpoint(ScopedEndpoint&& other) noexcept
      : core_(std::move(other.core_)), version_(other.version_) {}
  ScopedEndpoint& operator=(ScopedEndpoint&& other) noexcept {
    // Without this test, self-assignment would close the end it is meant to keep.
    if (this != &other) {
      reset();
      core_ = std::move(other.core_);
      version_ = other.version_;
    }
    return *this;
  }
  ~ScopedEndpoint() { reset(); }

  // Two connected ends in this process.
  static std::pair<ScopedEndpoint, ScopedEndpoint> CreatePair() {
    auto [a, b] = EndpointCore::CreatePair();
    return {ScopedEndpoint(std::move(a)), ScopedEndpoint(std::move(b))};
  }

  bool is_valid() const { return core_ != nullptr; }
  uint32_t version() const { return version_; }
  EndpointCore* get() const { return core_.get(); }
  scoped_refptr<EndpointCore> release() { return std::move(core_); }
  void reset() {
    if (core_) {
      // core_ is emptied first, so a reset() reached again from Close() finds nothing to do, and
      // the local reference keeps the core alive through the call.
      scoped_refptr<EndpointCore> core = std::move(core_);
      core->Close();
    }
  }

 private:
  scoped_refptr<EndpointCore> core_;
  uint32_t version_ = 0;
};

// An end travelling in a message's handle table.
class EndpointAttachment : public AttachedEndpoint {
 public:
  explicit EndpointAttachment(ScopedEndpoint endpoint)
      : endpoint_(std::move(endpoint)) {}
  ScopedEndpoint& endpoint() { return endpoint_; }

 private:
  ScopedEndpoint endpoint_;
};

template <>
struct FieldCodec<ScopedEndpoint> {
  static constexpr uint32_t kSize = 8;
  static constexpr uint32_t kAlign = 4;
  static constexpr bool kIsBit = false;
  static void Encode(RecordEncoder& e,
                     FieldSlot slot,
                     ScopedEndpoint& endpoint) {
    uint32_t index = kInvalidHandleIndex;
    uint32_t version = endpoint.version();
    if (endpoint.is_valid()) {
      // The caller's endpoint is left empty; from here the attachment closes the end if nobody
      // takes it out.
      index = e.AddAttachment(Attachment(
          std::make_unique<EndpointAttachment>(std::move(endpoint))));
    }
    e.Write<uint32_t>(slot.offset, index);
    e.Write<uint32_t>(slot.offset + 4, version);
  }
  static bool Decode(RecordDecoder& d,
                     FieldSlot slot,
                     ScopedEndpoint* endpoint) {
    uint32_t index = d.Read<uint32_t>(slot.offset);
    uint32_t version = d.Read<uint32_t>(slot.offset + 4);
    // An invalid endpoint decodes as empty with version 0, whatever version was written beside it.
    if (index == kInvalidHandleIndex) {
      *endpoint = ScopedEndpoint();
      return true;
    }
    Attachment attachment;
    if (!d.TakeAttachment(index, Attachment::Type::kEndpoint, &attachment))
      return false;
    // The cast below relies on kEndpoint attachments being EndpointAttachment objects. release()
    // empties the attachment, so destroying it on return does not close the end.
    std::unique_ptr<AttachedEndpoint> attached = attachment.TakeEndpoint();
    *endpoint = ScopedEndpoint(
        static_cast<EndpointAttachment*>(attached.get())->endpoint().release(),
        version);
    return true;
  }
};

}  // namespace engine::ipc

#endif  // ENGINE_IPC_SCOPED_ENDPOINT_H_

// Attachment: one entry of a message's handle table (a descriptor or an
// interface endpoint). Records refer to attachments by their 32-bit index in
// the table.
#ifndef ENGINE_IPC_ATTACHMENT_H_
#define ENGINE_IPC_ATTACHMENT_H_

#include <cstdint>
#include <memory>
#include <utility>

#include "engine/process/scoped_fd.h"

namespace engine::ipc {

// Written in a record for "no handle".
inline constexpr uint32_t kInvalidHandleIndex = 0xFFFFFFFFu;

// An interface endpoint travelling in a message. The channel layer defines what
// it holds; destroying one that was never delivered closes the endpoint.
class AttachedEndpoint {
 public:
  virtual ~AttachedEndpoint() = default;
};

class Attachment {
 public:
  enum class Type { kNone, kFd, kEndpoint };

  Attachment() = default;
  explicit Attachment(ScopedFd fd) : type_(Type::kFd), fd_(std::move(fd)) {}
  explicit Attachment(std::unique_ptr<AttachedEndpoint> endpoint)
      : type_(Type::kEndpoint), endpoint_(std::move(endpoint)) {}
  Attachment(Attachment&&) noexcept = default;
  Attachment& operator=(Attachment&&) noexcept = default;
  ~Attachment() = default;

  Type type() const { return type_; }
  const ScopedFd& fd() const { return fd_; }
  AttachedEndpoint* endpoint() const { return endpoint_.get(); }

  ScopedFd TakeFd() {
    type_ = Type::kNone;
    return std::move(fd_);
  }
  std::unique_ptr<AttachedEndpoint> TakeEndpoint() {
    type_ = Type::kNone;
    return std::move(endpoint_);
  }

 private:
  Type type_ = Type::kNone;
  ScopedFd fd_;
  std::unique_ptr<AttachedEndpoint> endpoint_;
};

}  // namespace engine::ipc

#endif  // ENGINE_IPC_ATTACHMENT_H_

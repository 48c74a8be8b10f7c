// Failures of document-model operations as values: the exception name script
// sees and a message. Every tree, parse and selector call that outside input
// can make fail returns one of these instead of crashing.
#ifndef ENGINE_CONTENT_RENDERER_DOM_EXCEPTION_H_
#define ENGINE_CONTENT_RENDERER_DOM_EXCEPTION_H_

#include <string>
#include <utility>

namespace engine {

enum class DomExceptionCode {
  kNone,
  kHierarchyRequestError,
  kNotFoundError,
  kSyntaxError,
  kInvalidCharacterError,
  kNotSupportedError,
  kInvalidStateError,
  kNoModificationAllowedError,
  kSecurityError,
  kDataCloneError,
  kQuotaExceededError,
};

// The exception's name as script sees it ("HierarchyRequestError", ...).
const char* DomExceptionName(DomExceptionCode code);

class DomStatus {
 public:
  DomStatus() = default;
  DomStatus(DomExceptionCode code, std::string message)
      : code_(code), message_(std::move(message)) {}

  static DomStatus Ok() { return DomStatus(); }

  bool ok() const { return code_ == DomExceptionCode::kNone; }
  DomExceptionCode code() const { return code_; }
  const std::string& message() const { return message_; }

 private:
  DomExceptionCode code_ = DomExceptionCode::kNone;
  std::string message_;
};

}  // namespace engine

#endif  // ENGINE_CONTENT_RENDERER_DOM_EXCEPTION_H_

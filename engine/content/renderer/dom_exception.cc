// Names of the document model's exceptions.
#include "engine/content/renderer/dom_exception.h"

namespace engine {

// Maps an exception code to the name script sees. The switch names every enumerator and has no
// default, so a compiler can warn when a new code is added without a case. A value outside the
// enumerators drops out of the switch and reads as "Error". The results are literals, so nobody
// frees them.
const char* DomExceptionName(DomExceptionCode code) {
  switch (code) {
    case DomExceptionCode::kNone:
      return "";
    case DomExceptionCode::kHierarchyRequestError:
      return "HierarchyRequestError";
    case DomExceptionCode::kNotFoundError:
      return "NotFoundError";
    case DomExceptionCode::kSyntaxError:
      return "SyntaxError";
    case DomExceptionCode::kInvalidCharacterError:
      return "InvalidCharacterError";
    case DomExceptionCode::kNotSupportedError:
      return "NotSupportedError";
    case DomExceptionCode::kInvalidStateError:
      return "InvalidStateError";
    case DomExceptionCode::kNoModificationAllowedError:
      return "NoModificationAllowedError";
    case DomExceptionCode::kSecurityError:
      return "SecurityError";
    case DomExceptionCode::kDataCloneError:
      return "DataCloneError";
    case DomExceptionCode::kQuotaExceededError:
      return "QuotaExceededError";
  }
  return "Error";
}

}  // namespace engine

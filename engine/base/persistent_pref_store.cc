// Names of the read outcomes of persistent preference stores.
#include "engine/base/persistent_pref_store.h"

namespace engine {

// Turns the outcome of the initial read into a fixed English phrase.
const char* PrefReadErrorToString(PrefReadError error) {
  switch (error) {
    case PrefReadError::kNone:
      return "no error";
    case PrefReadError::kNoFile:
      return "no file";
    case PrefReadError::kAccessDenied:
      return "access denied";
    case PrefReadError::kFileOther:
      return "file error";
    case PrefReadError::kJsonParse:
      return "not JSON";
    case PrefReadError::kJsonType:
      return "not a JSON dictionary";
  }
  // Reached only by a value outside the enumerators. Having no default label lets compilers warn
  // when a new one is not handled.
  return "unknown";
}

}  // namespace engine

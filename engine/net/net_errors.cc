// Texts of the network error codes.
#include "engine/net/net_errors.h"

namespace engine {

std::string NetErrorToString(int error) {
  switch (error) {
    case kNetOk:
      return "OK";
    case kNetErrorFailed:
      return "ERR_FAILED";
    case kNetErrorInsufficientResources:
      return "ERR_INSUFFICIENT_RESOURCES";
  }
  return "ERR_" + std::to_string(error);
}

}  // namespace engine

// The network layer's error codes (0 is success, failures are negative) and
// their texts, as requests and the readers of request bodies report them.
#ifndef ENGINE_NET_NET_ERRORS_H_
#define ENGINE_NET_NET_ERRORS_H_

#include <string>

namespace engine {

enum NetError : int {
  kNetOk = 0,
  // A failure without a more specific code.
  kNetErrorFailed = -2,
  // The system refused a resource the operation needed (a pipe, memory).
  kNetErrorInsufficientResources = -12,
};

// "ERR_FAILED" and the like; a code without a name gives "ERR_<code>" and 0
// gives "OK".
std::string NetErrorToString(int error);

}  // namespace engine

#endif  // ENGINE_NET_NET_ERRORS_H_

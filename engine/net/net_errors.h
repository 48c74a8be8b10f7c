// The network layer's error codes (0 is success, failures are negative) and
// their texts, as requests and the readers of request bodies report them. The
// codes are listed in net_error_list.h.
#ifndef ENGINE_NET_NET_ERRORS_H_
#define ENGINE_NET_NET_ERRORS_H_

#include <string>

namespace engine {

enum NetError : int {
  kNetOk = 0,
#define NET_ERROR(name, code, text) kNetError##name = code,
#include "engine/net/net_error_list.h"
#undef NET_ERROR
};

// "ERR_FAILED" and the like; a code without a name gives "ERR_<code>" and 0
// gives "OK".
std::string NetErrorToString(int error);

}  // namespace engine

#endif  // ENGINE_NET_NET_ERRORS_H_

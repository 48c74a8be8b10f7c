// Texts of the network error codes.
#include "engine/net/net_errors.h"

namespace engine {

std::string NetErrorToString(int error) {
  switch (error) {
    case kNetOk:
      return "OK";
#define NET_ERROR(name, code, text) \
  case kNetError##name:             \
    return text;
#include "engine/net/net_error_list.h"
#undef NET_ERROR
  }
  return "ERR_" + std::to_string(error);
}

}  // namespace engine

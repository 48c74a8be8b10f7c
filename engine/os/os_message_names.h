// Names of window messages for logs and for tests that compare message
// sequences with tables ("WM_SIZE@1": the message and its send depth).
#ifndef ENGINE_OS_OS_MESSAGE_NAMES_H_
#define ENGINE_OS_OS_MESSAGE_NAMES_H_

#include <cstdint>
#include <string>
#include <vector>

#include "engine/os/os_window_table.h"

namespace engine {

// "WM_SIZE" for the messages this layer sends; "0x1234" for others.
std::string OsMessageName(uint32_t message);

// The messages `window` received in `log`, as "NAME@depth", depths relative
// to the shallowest of them.
std::vector<std::string> OsMessageSequence(
    const std::vector<OsLoggedMessage>& log,
    OsWindowHandle window);

}  // namespace engine

#endif  // ENGINE_OS_OS_MESSAGE_NAMES_H_

// The engine's user-agent builder: wraps a product text into the full
// user-agent string that pages and servers see.
#ifndef ENGINE_CONTENT_COMMON_USER_AGENT_H_
#define ENGINE_CONTENT_COMMON_USER_AGENT_H_

#include <string>
#include <string_view>

namespace engine {

// "Mozilla/5.0 (<platform>) AppleWebKit/537.36 (KHTML, like Gecko) <product>
// Safari/537.36", the form sites expect of a desktop page engine. The
// platform is "X11; Linux <machine>" from uname().
std::string BuildUserAgentFromProduct(std::string_view product);

}  // namespace engine

#endif  // ENGINE_CONTENT_COMMON_USER_AGENT_H_

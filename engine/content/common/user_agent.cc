// The user-agent string around a product text.
#include "engine/content/common/user_agent.h"

#include <sys/utsname.h>

namespace engine {

namespace {

// Builds the agent string by putting the machine name from uname() and the caller's product
// between fixed texts; if uname() fails, "x86_64" stands in as the machine.
std::string PlatformText() {
  struct utsname name;
  std::string machine = uname(&name) == 0 ? name.machine : "x86_64";
  return "X11; Linux " + machine;
}

}  // namespace

std::string BuildUserAgentFromProduct(std::string_view product) {
  std::string agent = "Mozilla/5.0 (" + PlatformText() +
                      ") AppleWebKit/537.36 (KHTML, like Gecko) ";
  agent += product;
  agent += " Safari/537.36";
  return agent;
}

}  // namespace engine

// Run-as-Node mode: the executable behaves as the Node command line of the
// embedded Node.
#ifndef APP_RUN_AS_NODE_MAIN_H_
#define APP_RUN_AS_NODE_MAIN_H_

#include <optional>
#include <string>
#include <vector>

namespace vornelle {

// Exit code of a command line with an option run-as-Node mode refuses.
inline constexpr int kRefusedNodeOptionExitCode = 9;

// The first argument (after the program) whose key, the text before the
// first "=", is in the removed set of common/node_options.h; std::nullopt
// when none is.
std::optional<std::string> FindRefusedNodeOption(
    const std::vector<std::string>& arguments);

// Runs Node's command line over the process's saved arguments on the
// calling (first) thread until Node's loop has nothing left to do; returns
// the exit code. The caller holds the process's AtExitManager. Call once.
int RunAsNodeMain();

}  // namespace vornelle

#endif  // APP_RUN_AS_NODE_MAIN_H_

// The relauncher: a helper process that waits until the main process has
// exited and then starts the application again.
//
// Its command line: the executable, "--type=relauncher", --readiness-fd=N
// (the write end of a pipe the helper signals once it watches its parent),
// the relauncher's own arguments, "---", then the application's command line,
// program first.
#ifndef APP_RELAUNCHER_H_
#define APP_RELAUNCHER_H_

#include <optional>
#include <string>
#include <vector>

namespace vornelle {

inline constexpr char kRelauncherProcessType[] = "relauncher";
inline constexpr char kRelauncherTypeArgument[] = "--type=relauncher";
inline constexpr char kRelauncherReadinessSwitch[] = "readiness-fd";
inline constexpr char kRelauncherArgumentSeparator[] = "---";

// Starts the relauncher (this executable) for `arguments`, the application's
// command line with the program first. Main process; blocks for at most a
// second while the relauncher starts. True when it was started.
bool StartRelaunch(const std::vector<std::string>& arguments);

// The same with the helper executable and its own arguments given.
bool StartRelaunchHelper(const std::string& helper,
                         const std::vector<std::string>& relauncher_arguments,
                         const std::vector<std::string>& arguments);

// The application's command line within a relauncher's arguments (all of
// them, program first): what follows the first "---" after the two fixed
// arguments; std::nullopt when the arguments are not a relauncher's or
// nothing follows the separator.
std::optional<std::vector<std::string>> GetRelaunchTarget(
    const std::vector<std::string>& relauncher_arguments);

// Starts `arguments` (program first, not searched in PATH) as a process of
// its own; false when it cannot be started.
bool LaunchRelaunchTarget(const std::vector<std::string>& arguments);

// The relauncher process's main, over the saved process arguments: exit
// code 0 when the application was started again, 1 otherwise.
int RunRelauncherProcess();

}  // namespace vornelle

#endif  // APP_RELAUNCHER_H_

// The executable's entry: chooses between run-as-Node mode and the engine's
// content main with the runtime's main delegate, and refuses command lines
// that go on after a URL-like argument.
#ifndef APP_PROCESS_ENTRY_H_
#define APP_PROCESS_ENTRY_H_

#include <string>
#include <vector>

namespace engine {
class ProcessCommandLine;
}

namespace vornelle {

// Exit code of a command line that goes on after a URL-like argument (or
// that cannot be used at all).
inline constexpr int kRefusedCommandLineExitCode = -1;

// Asks for sandboxed renderers even where the sandbox would be off.
inline constexpr char kEnableSandboxSwitch[] = "enable-sandbox";

// true when the arguments (the program first, which is not checked) may be
// used: nothing but "--" may follow a URL-like argument, and "--" ends the
// check. An argument is URL-like when the text before its first colon is at
// least two characters long, starts with a letter and holds no white space.
bool ValidateProcessArguments(const std::vector<std::string>& arguments);

// true when the sandbox switch is given, otherwise unless the engine's
// sandbox-disabling switch is.
bool IsRendererSandboxEnabled(const engine::ProcessCommandLine& command_line);

// The whole process: `argc`/`argv` as main() received them (UTF-8 on Linux).
// Returns the exit code. Call once, from main().
int ProcessEntry(int argc, char** argv);

}  // namespace vornelle

#endif  // APP_PROCESS_ENTRY_H_

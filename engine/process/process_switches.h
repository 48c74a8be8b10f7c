// Command-line switches by which a parent process tells a child what it is.
#ifndef ENGINE_PROCESS_PROCESS_SWITCHES_H_
#define ENGINE_PROCESS_PROCESS_SWITCHES_H_

#include <optional>
#include <string>
#include <string_view>

#include "engine/process/scoped_fd.h"

namespace engine {

// --type=<kind>: the child's role ("renderer", "utility", ...); absent in the
// main process.
inline constexpr char kProcessTypeSwitch[] = "type";
// --engine-ipc-fd=<n>: the inherited descriptor of the child's end of its IPC
// channel.
inline constexpr char kIpcFdSwitch[] = "engine-ipc-fd";

// The value of --name=value (or "" for a bare --name) among argv[1..], up to a
// "--" that ends the switches, read by ProcessCommandLine's rules (the last
// occurrence wins). std::nullopt when absent.
std::optional<std::string> FindSwitchInArgv(int argc,
                                            const char* const* argv,
                                            std::string_view name);

// Takes ownership of the descriptor --engine-ipc-fd names, after checking that
// the value is a number, the descriptor is open and is a socket; marks it
// close-on-exec so the child's own children do not inherit it. Invalid when
// absent or unusable.
ScopedFd TakeInheritedIpcFd(int argc, const char* const* argv);

}  // namespace engine

#endif  // ENGINE_PROCESS_PROCESS_SWITCHES_H_

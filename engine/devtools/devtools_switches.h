// The switches that turn on remote debugging of the main process.
#ifndef ENGINE_DEVTOOLS_DEVTOOLS_SWITCHES_H_
#define ENGINE_DEVTOOLS_DEVTOOLS_SWITCHES_H_

namespace engine::switches {

// A debugging client talks through the inherited descriptors 3 (it writes,
// we read) and 4 (we write). Wins over the port switch.
inline constexpr char kRemoteDebuggingPipe[] = "remote-debugging-pipe";
// --remote-debugging-port=<port>: a debugging client connects over HTTP on
// the loopback address.
inline constexpr char kRemoteDebuggingPort[] = "remote-debugging-port";

}  // namespace engine::switches

#endif  // ENGINE_DEVTOOLS_DEVTOOLS_SWITCHES_H_

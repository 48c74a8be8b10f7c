// UtilityMain: the engine's main of a utility process (--type=utility). It
// asks the utility client for its services (ExposeInterfaces, then
// RegisterServices, then RegisterMoreServices, all into one table), offers
// each on the channel by name, and runs until ChildProcessControl.Shutdown,
// the channel's disconnect or UtilityProcessExit().
//
// The host's command line reaches the utility as the process's command line:
// the switches of engine/content/common/content_switches.h that name the
// service, its display name and sandbox kind, and the host's extra switches.
#ifndef ENGINE_CONTENT_UTILITY_UTILITY_MAIN_H_
#define ENGINE_CONTENT_UTILITY_UTILITY_MAIN_H_

#include <sys/types.h>

#include "engine/content/app/child_main_params.h"

namespace engine {

class ContentUtilityClient;

// Runs the utility process; returns its exit code: 0 after Shutdown or the
// channel's disconnect, UtilityProcessExit's code, kChildExitNoChannel when
// the process has no usable channel. `client` may be null (no services).
int UtilityMain(ContentUtilityClient* client, ChildMainParams params);

// Ends the utility process's loop; the process then exits with `code` (as
// exit(3) takes it, so the main process reads it modulo 256: -1 is 255). A
// service that wants its own end code reported to its remote also closes its
// receiver with that code as the disconnect reason before calling this (the
// reason carries the full 32 bits). Main thread of a utility process; false
// (and nothing happens) elsewhere.
bool UtilityProcessExit(int code);

// The main process's pid as the channel's hello gave it; 0 before the hello
// or outside a utility process. Main thread.
pid_t UtilityParentPid();

}  // namespace engine

#endif  // ENGINE_CONTENT_UTILITY_UTILITY_MAIN_H_

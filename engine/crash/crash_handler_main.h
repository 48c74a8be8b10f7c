// The crash-handler process: what the engine runs for the crash-handler
// process type.
#ifndef ENGINE_CRASH_CRASH_HANDLER_MAIN_H_
#define ENGINE_CRASH_CRASH_HANDLER_MAIN_H_

#include "engine/base/native_path.h"

namespace engine {

class ProcessCommandLine;

// The value of the process-type switch that starts the crash handler.
inline constexpr char kCrashHandlerProcessType[] = "crash-handler";
// --database=<dir>: the dump directory the handler serves.
inline constexpr char kCrashDatabaseSwitch[] = "database";

inline constexpr int kCrashHandlerOk = 0;
inline constexpr int kCrashHandlerBadDatabase = 1;

// Reports are written in-process by each client (CrashHandler), so the
// handler process only prepares the dump directory its clients write to: it
// creates |database| when missing and returns kCrashHandlerOk, or
// kCrashHandlerBadDatabase (with a logged reason) when |database| is empty,
// relative or cannot be made a directory.
int RunCrashHandlerMain(const ProcessCommandLine& command_line,
                        const NativePath& database);

}  // namespace engine

#endif  // ENGINE_CRASH_CRASH_HANDLER_MAIN_H_

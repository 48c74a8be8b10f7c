// Where the runtime's log lines go, chosen from the logging switches and
// environment variables, and applied to the engine's logging.
#ifndef APP_LOGGING_SETUP_H_
#define APP_LOGGING_SETUP_H_

#include <optional>
#include <string>

#include "engine/base/logging.h"

namespace engine {
class ProcessCommandLine;
}

namespace vornelle {

// Read when --enable-logging is absent: its value is the destination text.
inline constexpr char kEnableLoggingVariable[] = "VORNELLE_ENABLE_LOGGING";
// Read when --log-file has no value: the log file's path.
inline constexpr char kLogFileVariable[] = "VORNELLE_LOG_FILE";
// The destination text that asks for a file in the later phase.
inline constexpr char kLogToFileWord[] = "file";
// The destination text that, in a child process, makes --log-file name an
// inherited descriptor.
inline constexpr char kLogToInheritedDescriptorWord[] = "handle";
// The log file inside DIR_LOGS when no path is given.
inline constexpr char kDefaultLogFileName[] = "vornelle_debug.log";

// What InitLogging would apply.
struct LoggingPlan {
  engine::LoggingSettings settings;
  // The minimum level the level switch asks for, when it is valid and no
  // verbose logging is active.
  std::optional<engine::LogSeverity> min_level;
  // Set when the inherited descriptor cannot be used: logging stays as it is
  // (settings.destination is kNone then) and this is logged as an error.
  std::string error;
};

// The plan for `command_line` in the given phase (the first phase is the
// main process's start-up, before the application could choose its paths).
// With an inherited descriptor the plan holds a duplicate the caller owns.
// Reads the environment and the engine's path service; no other effect.
LoggingPlan ComputeLoggingPlan(const engine::ProcessCommandLine& command_line,
                               bool first_phase);

// Applies ComputeLoggingPlan(): the level, then the destination (when there
// is one), then the line prefix (process id and timestamp). A failure is
// logged; start-up goes on with the logging it had.
void InitLogging(const engine::ProcessCommandLine& command_line,
                 bool first_phase);

}  // namespace vornelle

#endif  // APP_LOGGING_SETUP_H_

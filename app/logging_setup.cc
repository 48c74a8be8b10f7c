// The logging set-up of every process kind.
#include "app/logging_setup.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

#include "engine/base/base_paths.h"
#include "engine/base/command_line.h"
#include "engine/base/environment.h"
#include "engine/base/path_service.h"
#include "engine/base/string_number_conversions.h"
#include "engine/content/app/content_main_switches.h"
#include "engine/process/process_switches.h"

namespace vornelle {
namespace {

// Turns the logging switches, the two environment variables and the start-up phase into a
// LoggingPlan, then applies it to the engine's logging. ComputeLoggingPlan settles the destination
// first, then the level, then the path or descriptor the destination needs, and last how an
// existing file is treated. InitLogging applies the level before anything that can fail. A
// duplicated descriptor passes from the plan to the engine's logging, or is closed here when that
// refuses it.
constexpr char kBadDescriptorMessage[] =
    "The inherited log descriptor is not valid";
constexpr char kInitFailedMessage[] = "Failed to init logging";
static_assert(std::string_view(kBadDescriptorMessage).size() == 41);
static_assert(std::string_view(kInitFailedMessage).size() == 22);
static_assert(std::string_view(kDefaultLogFileName).size() == 18);
static_assert(std::string_view(kLogToFileWord).size() == 4);

// Makes an unset variable look like an empty one. The destination variable is not read this way,
// because there an empty value still turns logging on.
std::string GetVariable(const char* name) {
  return engine::ProcessEnvironment::Get(name).value_or(std::string());
}

// A descriptor number that is open in this process, duplicated (close on
// exec) for logging to take over; -1 otherwise.
int DuplicateInheritedDescriptor(const std::string& text) {
  int fd = -1;
  if (!engine::StringToInt(text, &fd) || fd < 0)
    return -1;
  // F_GETFD changes nothing and fails when the number is not open.
  if (fcntl(fd, F_GETFD) == -1)
    return -1;
  // Only a descriptor open for writing can carry log lines.
  const int flags = fcntl(fd, F_GETFL);
  // The access mode is a value, not a set of bits, and O_RDONLY is 0 on Linux, so it has to be
  // masked out and compared.
  if (flags == -1 || (flags & O_ACCMODE) == O_RDONLY)
    return -1;
  // The inherited number stays open beside the copy. A failed duplication gives -1, which the
  // caller treats like a bad descriptor.
  return fcntl(fd, F_DUPFD_CLOEXEC, 0);
}

}  // namespace

LoggingPlan ComputeLoggingPlan(const engine::ProcessCommandLine& command_line,
                               bool first_phase) {
  namespace switches = engine::switches;
  LoggingPlan plan;
  plan.settings.destination = engine::LogDestination::kNone;

  // An empty --type= counts as the main process here.
  const bool is_child =
      command_line.HasSwitch(engine::kProcessTypeSwitch) &&
      !command_line.GetSwitchValueNative(engine::kProcessTypeSwitch).empty();

  // Empty optional: nobody asked for logging. Empty text: asked without naming a destination. A
  // present switch hides the variable even when its value is empty.
  std::optional<std::string> destination_text;
  if (command_line.HasSwitch(switches::kEnableLogging)) {
    destination_text =
        command_line.GetSwitchValueASCII(switches::kEnableLogging);
  } else {
    destination_text = engine::ProcessEnvironment::Get(kEnableLoggingVariable);
  }

  // Kept apart from explicit_log_file because a descriptor number is taken from the switch alone,
  // not from the variable.
  const std::string log_file_switch =
      command_line.GetSwitchValueASCII(switches::kLogFile);
  std::string explicit_log_file = log_file_switch;
  if (explicit_log_file.empty())
    explicit_log_file = GetVariable(kLogFileVariable);

  bool use_descriptor = false;
  if (destination_text) {
    // The tests run in order of precedence; different roads may choose the
    // same destination.
    // NOLINTBEGIN(bugprone-branch-clone)
    if (*destination_text == kLogToInheritedDescriptorWord &&
        command_line.HasSwitch(engine::kProcessTypeSwitch) &&
        command_line.HasSwitch(switches::kLogFile)) {
      // Tested before the path branch, which would otherwise take --log-file=7 for a file named
      // "7".
      use_descriptor = true;
      plan.settings.destination = engine::LogDestination::kInheritedFile;
    } else if (!explicit_log_file.empty()) {
      // A path outranks the word: --enable-logging=stderr with --log-file=/tmp/a.log writes to the
      // file.
      plan.settings.destination = engine::LogDestination::kFile;
    } else if (first_phase) {
      // The word "file" has to wait, since the application may still move DIR_LOGS, where the
      // default file goes.
      plan.settings.destination = engine::LogDestination::kStandardError;
    } else if (*destination_text == kLogToFileWord) {
      plan.settings.destination = engine::LogDestination::kFile;
    } else {
      plan.settings.destination = engine::LogDestination::kStandardError;
    }
    // NOLINTEND(bugprone-branch-clone)
  }

  // A negative minimum means verbose logging is on, and the switch must not undo it. Values out of
  // range are dropped, not clamped.
  if (command_line.HasSwitch(switches::kLoggingLevel) &&
      engine::GetMinLogLevel() >= 0) {
    int level = -1;
    if (engine::StringToInt(
            command_line.GetSwitchValueASCII(switches::kLoggingLevel),
            &level) &&
        level >= engine::LOG_INFO && level <= engine::LOG_FATAL) {
      plan.min_level = level;
    }
  }

  if (use_descriptor) {
    plan.settings.log_file_descriptor =
        DuplicateInheritedDescriptor(log_file_switch);
    if (plan.settings.log_file_descriptor < 0) {
      // The early return keeps min_level, so a level switch still takes effect.
      plan.settings.destination = engine::LogDestination::kNone;
      plan.error = kBadDescriptorMessage;
      return plan;
    }
  } else if (plan.settings.destination == engine::LogDestination::kFile) {
    if (!explicit_log_file.empty()) {
      plan.settings.log_file_path = explicit_log_file;
    } else {
      engine::NativePath logs;
      // Without a logs directory the bare name is used, relative to the working directory.
      plan.settings.log_file_path =
          engine::PathService::Get(engine::DIR_LOGS, &logs)
              ? logs.Append(kDefaultLogFileName).value()
              : std::string(kDefaultLogFileName);
    }
  }

  const bool to_file =
      plan.settings.destination == engine::LogDestination::kFile ||
      plan.settings.destination == engine::LogDestination::kInheritedFile;
  plan.settings.lock_log_file = to_file;
  if (is_child) {
    // A child deleting the file would lose what the main process has already written to it.
    plan.settings.old_file = engine::OldLogFile::kAppend;
  } else if (first_phase) {
    plan.settings.old_file = engine::OldLogFile::kDelete;
  } else {
    // A named file may already hold this run's lines from the first phase, so it is kept. The
    // default file is first opened in the later phase and can only hold an earlier run's lines.
    plan.settings.old_file = explicit_log_file.empty()
                                 ? engine::OldLogFile::kDelete
                                 : engine::OldLogFile::kAppend;
  }
  return plan;
}

void InitLogging(const engine::ProcessCommandLine& command_line,
                 bool first_phase) {
  LoggingPlan plan = ComputeLoggingPlan(command_line, first_phase);
  if (plan.min_level)
    engine::SetMinLogLevel(*plan.min_level);
  if (!plan.error.empty()) {
    LOG(ERROR) << plan.error;
    // Applying the plan's kNone here would silence the logging that is meant to stay as it was.
    return;
  }
  // kNone is applied too: without a logging switch or variable the process
  // writes no log lines at all.
  if (!engine::InitLogging(plan.settings)) {
    // Saved first, as writing the log line may change errno.
    const int error = errno;
    LOG(ERROR) << kInitFailedMessage << ": " << error << " ("
               << std::strerror(error) << ")";
    // Logging did not take the descriptor over.
    if (plan.settings.log_file_descriptor >= 0)
      close(plan.settings.log_file_descriptor);
  }
  engine::SetLogItems(/*process_id=*/true, /*thread_id=*/false,
                      /*timestamp=*/true, /*tick_count=*/false);
}

}  // namespace vornelle

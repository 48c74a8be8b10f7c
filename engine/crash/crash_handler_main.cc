// The crash-handler process's main.
#include "engine/crash/crash_handler_main.h"

#include "engine/base/file_util.h"
#include "engine/base/logging.h"

namespace engine {

// Turns the database path into an exit code through successive checks: it must be absolute, then
// present or creatable, then a directory on disk. The first failed check logs its reason and ends
// the run.
int RunCrashHandlerMain(const ProcessCommandLine& command_line,
                        const NativePath& database) {
  if (database.empty() || !database.IsAbsolute()) {
    LOG(ERROR) << "The crash handler needs an absolute --"
               << kCrashDatabaseSwitch << " directory";
    return kCrashHandlerBadDatabase;
  }
  if (!DirectoryExists(database) && !CreateDirectory(database)) {
    LOG(ERROR) << "The crash database " << database.value()
               << " cannot be created";
    return kCrashHandlerBadDatabase;
  }
  // Also covers a CreateDirectory that reported success without leaving a directory at the path.
  if (!DirectoryExists(database)) {
    LOG(ERROR) << "The crash database " << database.value()
               << " is not a directory";
    return kCrashHandlerBadDatabase;
  }
  return kCrashHandlerOk;
}

}  // namespace engine

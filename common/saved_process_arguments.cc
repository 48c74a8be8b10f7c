// The saved process arguments.
#include "common/saved_process_arguments.h"

#include <mutex>
#include <optional>

#include "engine/base/command_line.h"
#include "engine/base/proc_files.h"

namespace vornelle {
namespace {

// Holds a single argument list for the process behind a mutex and gives readers copies of it.
// Saving fills the optional; while it is empty, reading falls back to the engine's command line or
// the kernel's record. The lock and the storage are function-local statics, built on first use.
std::mutex& ArgumentsLock() {
  static std::mutex lock;
  return lock;
}

std::optional<std::vector<std::string>>& Saved() {
  static std::optional<std::vector<std::string>> saved;
  return saved;
}


}  // namespace

void SaveProcessArguments(int argc, const char* const* argv) {
  std::vector<std::string> arguments;
  for (int i = 0; i < argc; ++i)
    arguments.emplace_back(argv[i] ? argv[i] : "");
  // The list is complete before the lock is taken, so a reader sees either the previous list or
  // the whole new one.
  std::lock_guard<std::mutex> hold(ArgumentsLock());
  Saved() = std::move(arguments);
}

std::vector<std::string> GetSavedProcessArguments() {
  {
    // The inner block releases the lock before the fallbacks, which do not touch the saved list.
    std::lock_guard<std::mutex> hold(ArgumentsLock());
    if (Saved())
      return *Saved();
  }
  if (engine::ProcessCommandLine::InitializedForCurrentProcess())
    return engine::ProcessCommandLine::ForCurrentProcess()->argv();
  return engine::ReadOwnProcessArguments();
}

std::string FindSwitchValue(const std::vector<std::string>& arguments,
                            const std::string& name,
                            bool* found) {
  std::optional<std::string> value =
      engine::ProcessCommandLine::FindSwitchValue(arguments, name);
  *found = value.has_value();
  // A missing switch and an empty value both return "", so only `found` tells them apart.
  return value.value_or(std::string());
}

}  // namespace vornelle

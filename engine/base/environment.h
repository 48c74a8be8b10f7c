// ProcessEnvironment: the process's environment variables, read and changed
// under one process-wide lock.
#ifndef ENGINE_BASE_ENVIRONMENT_H_
#define ENGINE_BASE_ENVIRONMENT_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// getenv/setenv/unsetenv are not safe against each other across threads, and
// isolates on several threads read and write the environment. Every access
// made through this class takes the same lock, and Get copies the value out
// before releasing it. Code that calls getenv()/setenv() directly (libraries
// we do not control) is outside that lock; engine code never does.
//
// Names must be non-empty and hold neither '=' nor NUL; values must not hold
// NUL. Such names and values are refused (Set and Unset return false, Has and
// Get report absence), never passed to the C library.
class ProcessEnvironment {
 public:
  ProcessEnvironment() = delete;

  // True when the variable is set, also to the empty value.
  static bool Has(std::string_view name);
  // The value (possibly empty), or nullopt when the variable is not set.
  static std::optional<std::string> Get(std::string_view name);
  // Sets (or replaces) the variable.
  static bool Set(std::string_view name, std::string_view value);
  // Removes the variable; true also when it was not set.
  static bool Unset(std::string_view name);

  // Every variable as "NAME=value", in the environment's order; a consistent
  // copy for handing to a child process (posix_spawn) while other threads may
  // change the environment.
  static std::vector<std::string> Snapshot();
};

}  // namespace engine

#endif  // ENGINE_BASE_ENVIRONMENT_H_

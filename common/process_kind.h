// Which kind of process this is (main, renderer, utility), from the engine's
// process-type switch of the process's own command line.
#ifndef COMMON_PROCESS_KIND_H_
#define COMMON_PROCESS_KIND_H_

#include <string>
#include <string_view>
#include <vector>

namespace vornelle {

// The value of the process-type switch of the current process's command line;
// empty in the main process. Read once (thread-safe) and kept for the life of
// the process.
const std::string& GetProcessTypeSwitch();

// The process-type switch is absent or empty.
bool IsBrowserProcess();
// The process-type switch is exactly the engine's renderer value.
bool IsRendererProcess();
// The process-type switch is exactly the engine's utility value.
bool IsUtilityProcess();

// The process-type switch of an argument vector (program first). Switches start
// with "--" or "-" and carry their value after "="; "--" ends the switches; the
// last occurrence wins.
std::string ProcessTypeFromArguments(const std::vector<std::string>& arguments);

// Makes the process-kind answers above report |process_type| while it lives,
// for tests that exercise the behaviour of another process kind in one test
// process. Not nestable.
class ScopedProcessTypeForTesting {
 public:
  explicit ScopedProcessTypeForTesting(std::string_view process_type);
  ScopedProcessTypeForTesting(const ScopedProcessTypeForTesting&) = delete;
  ScopedProcessTypeForTesting& operator=(const ScopedProcessTypeForTesting&) =
      delete;
  ~ScopedProcessTypeForTesting();
};

}  // namespace vornelle

#endif  // COMMON_PROCESS_KIND_H_

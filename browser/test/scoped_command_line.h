// ScopedCommandLine: gives a test the process command line it names and puts
// the previous one back afterwards.
#ifndef BROWSER_TEST_SCOPED_COMMAND_LINE_H_
#define BROWSER_TEST_SCOPED_COMMAND_LINE_H_

#include <optional>
#include <string>
#include <vector>

#include "engine/base/command_line.h"

namespace vornelle::test {

// Swaps the process-wide command line for as long as the object lives. The constructor copies the
// current arguments, if there are any, and installs its own list; the destructor resets and
// reinstalls the copy. The state is global, so nested instances must end in reverse order of
// creation.
class ScopedCommandLine {
 public:
  // |switches| as they would be typed ("--proxy-server=a:1").
  explicit ScopedCommandLine(const std::vector<std::string>& switches) {
    if (engine::ProcessCommandLine::InitializedForCurrentProcess())
      previous_ = engine::ProcessCommandLine::ForCurrentProcess()->argv();
    engine::ProcessCommandLine::Reset();
    // The program name takes index 0, so the switches start at index 1.
    std::vector<const char*> argv = {"vornelle"};
    for (const std::string& item : switches)
      argv.push_back(item.c_str());
    engine::ProcessCommandLine::Init(static_cast<int>(argv.size()),
                                     argv.data());
  }
  ScopedCommandLine(const ScopedCommandLine&) = delete;
  ScopedCommandLine& operator=(const ScopedCommandLine&) = delete;
  ~ScopedCommandLine() {
    engine::ProcessCommandLine::Reset();
    // Nothing was saved, so the process is left without a command line, as it was before.
    if (!previous_)
      return;
    std::vector<const char*> argv;
    for (const std::string& item : *previous_)
      argv.push_back(item.c_str());
    engine::ProcessCommandLine::Init(static_cast<int>(argv.size()),
                                     argv.data());
  }

 private:
  std::optional<std::vector<std::string>> previous_;
};

}  // namespace vornelle::test

#endif  // BROWSER_TEST_SCOPED_COMMAND_LINE_H_

// Process kinds from the process-type switch.
#include "common/process_kind.h"

#include <fstream>
#include <iterator>
#include <optional>

#include "engine/base/check.h"
#include "engine/base/command_line.h"
#include "engine/content/common/content_switches.h"
#include "engine/process/process_switches.h"

namespace vornelle {
namespace {

// The process's own argument vector as the kernel keeps it (NUL-separated), so
// the answer does not depend on who parsed the command line first.
std::vector<std::string> ReadOwnArguments() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(in)),
                  std::istreambuf_iterator<char>());
  std::vector<std::string> arguments;
  size_t start = 0;
  while (start < all.size()) {
    size_t end = all.find('\0', start);
    if (end == std::string::npos) {
      end = all.size();
    }
    arguments.push_back(all.substr(start, end - start));
    start = end + 1;
  }
  return arguments;
}

// The engine's command line once the process entry has made it; before that (or
// in a test binary that never makes one) the same switch read from the kernel's
// copy.
std::string ReadProcessType() {
  if (engine::ProcessCommandLine::InitializedForCurrentProcess()) {
    return engine::ProcessCommandLine::ForCurrentProcess()->GetSwitchValueASCII(
        engine::kProcessTypeSwitch);
  }
  return ProcessTypeFromArguments(ReadOwnArguments());
}

struct ProcessKinds {
  std::string type;
  bool browser;
  bool renderer;
  bool utility;
};

ProcessKinds KindsFor(std::string type) {
  ProcessKinds kinds;
  kinds.browser = type.empty();
  kinds.renderer = type == engine::switches::kRendererProcess;
  kinds.utility = type == engine::switches::kUtilityProcess;
  kinds.type = std::move(type);
  return kinds;
}

// Written only by ScopedProcessTypeForTesting, on the test's main thread.
std::optional<ProcessKinds>& TestingOverride() {
  static std::optional<ProcessKinds> kinds;
  return kinds;
}

const ProcessKinds& Kinds() {
  if (TestingOverride()) {
    return *TestingOverride();
  }
  static const ProcessKinds kinds = KindsFor(ReadProcessType());
  return kinds;
}

}  // namespace

std::string ProcessTypeFromArguments(
    const std::vector<std::string>& arguments) {
  const std::string_view key = engine::kProcessTypeSwitch;
  std::string type;
  for (size_t i = 1; i < arguments.size(); ++i) {
    std::string_view argument = arguments[i];
    if (argument == "--") {
      break;
    }
    if (argument.starts_with("--")) {
      argument.remove_prefix(2);
    } else if (argument.starts_with("-")) {
      argument.remove_prefix(1);
    } else {
      continue;
    }
    if (!argument.starts_with(key)) {
      continue;
    }
    argument.remove_prefix(key.size());
    if (argument.empty()) {
      type.clear();
    } else if (argument[0] == '=') {
      type = std::string(argument.substr(1));
    }
  }
  return type;
}

const std::string& GetProcessTypeSwitch() {
  return Kinds().type;
}

bool IsBrowserProcess() {
  return Kinds().browser;
}

bool IsRendererProcess() {
  return Kinds().renderer;
}

bool IsUtilityProcess() {
  return Kinds().utility;
}

ScopedProcessTypeForTesting::ScopedProcessTypeForTesting(
    std::string_view process_type) {
  CHECK(!TestingOverride()) << "process type overrides do not nest";
  TestingOverride() = KindsFor(std::string(process_type));
}

ScopedProcessTypeForTesting::~ScopedProcessTypeForTesting() {
  TestingOverride().reset();
}

}  // namespace vornelle

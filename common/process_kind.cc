// Process kinds from the process-type switch.
#include "common/process_kind.h"

#include <optional>

#include "engine/base/check.h"
#include "engine/base/command_line.h"
#include "engine/base/proc_files.h"
#include "engine/content/common/content_switches.h"
#include "engine/process/process_switches.h"

namespace vornelle {
namespace {


// The engine's command line once the process entry has made it; before that (or
// in a test binary that never makes one) the same switch read from the kernel's
// copy.
std::string ReadProcessType() {
  if (engine::ProcessCommandLine::InitializedForCurrentProcess()) {
    // The raw value, as ContentMain reads it: a type with non-ASCII bytes is
    // an unknown kind, never the main process.
    return engine::ProcessCommandLine::ForCurrentProcess()
        ->GetSwitchValueNative(engine::kProcessTypeSwitch);
  }
  return ProcessTypeFromArguments(engine::ReadOwnProcessArguments());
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
  return engine::ProcessCommandLine::FindSwitchValue(arguments,
                                                     engine::kProcessTypeSwitch)
      .value_or(std::string());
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

// Whether the test-control switch is allowed.
#include "engine/content/child/engine_test_control_switch.h"

#include <optional>
#include <string>

#include "engine/base/environment.h"

namespace engine {

// Decides whether the test-control switch is accepted, from a compile-time define and an
// environment marker. EngineTestControlAllowed gathers both and passes them to
// EngineTestControlAllowedFor, which depends on its arguments alone.
bool BuiltWithEngineTestControls() {
#if defined(VORNELLE_ENGINE_TEST_CONTROLS)
  return true;
#else
  return false;
#endif
}

bool EngineTestControlAllowedFor(bool built_with_test_controls,
                                 const std::optional<std::string>& marker) {
  // An unset marker is tested before it is dereferenced.
  return built_with_test_controls || (marker && *marker == "1");
}

bool EngineTestControlAllowed() {
  return EngineTestControlAllowedFor(
      BuiltWithEngineTestControls(),
      ProcessEnvironment::Get(kEngineTestControlEnvironmentMarker));
}

}  // namespace engine

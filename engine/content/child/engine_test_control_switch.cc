// Whether the test-control switch is allowed.
#include "engine/content/child/engine_test_control_switch.h"

#include <optional>
#include <string>

#include "engine/base/environment.h"

namespace engine {

bool BuiltWithEngineTestControls() {
#if defined(VORNELLE_ENGINE_TEST_CONTROLS)
  return true;
#else
  return false;
#endif
}

bool EngineTestControlAllowed() {
  if (BuiltWithEngineTestControls())
    return true;
  std::optional<std::string> marker =
      ProcessEnvironment::Get(kEngineTestControlEnvironmentMarker);
  return marker && *marker == "1";
}

}  // namespace engine

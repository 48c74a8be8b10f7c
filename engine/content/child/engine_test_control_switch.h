// --engine-test-control (switches::kEngineTestControl): a child started with it
// binds EngineTestControl and honours ChildProcessControl.CrashForTesting. The
// executable accepts the switch only when it was built with test controls (the
// CMake option VORNELLE_ENGINE_TEST_CONTROLS, on in Debug builds, off in
// release) or when the test-only environment marker
// VORNELLE_ENGINE_TEST_CONTROL=1 is set; otherwise a process given the switch
// refuses to start.
#ifndef ENGINE_CONTENT_CHILD_ENGINE_TEST_CONTROL_SWITCH_H_
#define ENGINE_CONTENT_CHILD_ENGINE_TEST_CONTROL_SWITCH_H_

#include <optional>
#include <string>

#include "engine/content/common/content_switches.h"

namespace engine {

// The environment marker that allows the switch in any build.
inline constexpr char kEngineTestControlEnvironmentMarker[] =
    "VORNELLE_ENGINE_TEST_CONTROL";

// Whether this executable was built with test controls.
bool BuiltWithEngineTestControls();
// Whether --engine-test-control may be used in this process: built with test
// controls, or the marker is "1".
bool EngineTestControlAllowed();
// The rule itself, for a build and a marker value (std::nullopt: unset).
bool EngineTestControlAllowedFor(bool built_with_test_controls,
                                 const std::optional<std::string>& marker);

}  // namespace engine

#endif  // ENGINE_CONTENT_CHILD_ENGINE_TEST_CONTROL_SWITCH_H_

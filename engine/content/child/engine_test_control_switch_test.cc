// Who may use --engine-test-control.
#include "engine/content/child/engine_test_control_switch.h"

#include "gtest/gtest.h"

namespace engine {
namespace {

// Checks the rule in EngineTestControlAllowedFor against a table of build and marker pairs,
// without touching the real build flag or environment.
TEST(EngineTestControlSwitchTest, AllowedByTheBuildOrTheExactMarker) {
  struct Case {
    bool built_with;
    std::optional<std::string> marker;
    bool allowed;
  };
  // Near misses such as "true" and "1 " must fail: the marker is compared whole, not parsed or
  // trimmed.
  const Case kCases[] = {
      {true, std::nullopt, true},   {true, "0", true},
      {false, std::nullopt, false}, {false, "", false},
      {false, "0", false},          {false, "true", false},
      {false, "1 ", false},         {false, "1", true},
  };
  for (const Case& c : kCases) {
    // Names the failing row, with quotes that set an empty marker apart from an unset one.
    SCOPED_TRACE(
        std::string(c.built_with ? "built with, " : "built without, ") +
        (c.marker ? "\"" + *c.marker + "\"" : "unset"));
    EXPECT_EQ(EngineTestControlAllowedFor(c.built_with, c.marker), c.allowed);
  }
}

}  // namespace
}  // namespace engine

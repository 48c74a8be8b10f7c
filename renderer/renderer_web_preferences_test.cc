// The pages' runtime preferences as a renderer's command line carries them.
#include "renderer/renderer_web_preferences.h"

#include <string>
#include <vector>

#include "common/renderer_preference_switches.h"
#include "engine/base/command_line.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace vornelle {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

RendererWebPreferences Parse(std::vector<std::string> switches) {
  switches.insert(switches.begin(), "renderer");
  return RendererWebPreferences::FromCommandLine(
      engine::ProcessCommandLine(switches));
}

TEST(RendererWebPreferencesTest, FlagsAndPreloadList) {
  RendererWebPreferences none = Parse({});
  EXPECT_FALSE(none.context_isolation);
  EXPECT_FALSE(none.node_integration);
  EXPECT_FALSE(none.node_integration_in_subframes);
  EXPECT_FALSE(none.guest_view_tag);
  EXPECT_THAT(none.preload_paths, IsEmpty());

  RendererWebPreferences all =
      Parse({"--context-isolation", "--node-integration",
             "--node-integration-in-subframes", "--guest-view-tag",
             "--preload-scripts=/a/one.js::relative.js:/b/two.js:"});
  EXPECT_TRUE(all.context_isolation);
  EXPECT_TRUE(all.node_integration);
  EXPECT_TRUE(all.node_integration_in_subframes);
  EXPECT_TRUE(all.guest_view_tag);
  // Empty items and paths that are not absolute are dropped; the order
  // stays.
  EXPECT_THAT(all.preload_paths, ElementsAre("/a/one.js", "/b/two.js"));
}

}  // namespace
}  // namespace vornelle

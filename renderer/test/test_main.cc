// Test main of vornelle_renderer_unittests: re-executed with --type=renderer,
// the binary is the renderer of its own tests (the content test main), with
// the world bridge module in every isolated world.
#include <optional>

#include "engine/content/test/content_test_child.h"
#include "gtest/gtest.h"
#include "renderer/test/world_bridge_test_hook.h"

int main(int argc, char** argv) {
  vornelle::test::InstallWorldBridgeTestHook();
  if (std::optional<int> code = engine::test::RunContentTestChild(argc, argv))
    return *code;
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

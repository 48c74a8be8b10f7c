// Test main of vornelle_browser_net_unittests: re-executed with
// --type=renderer|utility|gpu-process, the binary is that child of the page
// tests (the content test main) instead of running its tests.
#include <optional>

#include "engine/content/test/content_test_child.h"
#include "gtest/gtest.h"

int main(int argc, char** argv) {
  if (std::optional<int> code = engine::test::RunContentTestChild(argc, argv))
    return *code;
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

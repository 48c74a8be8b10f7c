// Test main of engine_content_app_unittests: the main loop under test
// launches children (the GPU process) from this binary, which plays them
// through the content test main when re-executed with --type.
#include <optional>

#include "engine/content/test/content_test_child.h"
#include "gtest/gtest.h"

int main(int argc, char** argv) {
  if (std::optional<int> code = engine::test::RunContentTestChild(argc, argv))
    return *code;
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

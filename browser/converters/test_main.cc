// Main of the converter unit tests: Node and V8 are initialised once for the
// whole binary and torn down after the last test.
#include "common/test/node_test_environment.h"
#include "gtest/gtest.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  vornelle::test::InitializeNodeForTesting();
  int result = RUN_ALL_TESTS();
  vornelle::test::ShutdownNodeForTesting();
  return result;
}

// The main of the unit tests that need Node: Node and V8 are initialised once
// for the whole binary (V8 cannot start twice in one process) and torn down
// after the last test.
#include "common/test/node_test_environment.h"
#include "gtest/gtest.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  vornelle::test::InitializeNodeForTesting();
  int result = RUN_ALL_TESTS();
  vornelle::test::ShutdownNodeForTesting();
  return result;
}

// The main of the unit tests that need Node: Node and V8 are initialised once
// for the whole binary (V8 cannot start twice in one process) and torn down
// after the last test.
#include <cstdio>

#include "common/test/node_test_environment.h"
#include "engine/process/process_switches.h"
#include "gtest/gtest.h"

int main(int argc, char** argv) {
  // A main loop under test launches children (the GPU process) from this
  // binary, which plays none: such a child ends at once instead of running
  // the tests again.
  if (engine::FindSwitchInArgv(argc, argv, engine::kProcessTypeSwitch)) {
    fprintf(stderr, "This test binary plays no child process\n");
    return 1;
  }
  ::testing::InitGoogleTest(&argc, argv);
  vornelle::test::InitializeNodeForTesting();
  int result = RUN_ALL_TESTS();
  vornelle::test::ShutdownNodeForTesting();
  return result;
}

// Test main of engine_ipc_unittests. Re-executed with --type=<role>, the binary
// is the child process of a two-process test instead of running the tests.

#include <string>

#include "engine/ipc/test/ipc_test_child.h"
#include "engine/process/process_switches.h"
#include "gtest/gtest.h"

int main(int argc, char** argv) {
  std::optional<std::string> role =
      engine::FindSwitchInArgv(argc, argv, engine::kProcessTypeSwitch);
  if (role)
    return engine::ipc::test::RunIpcTestChild(*role, argc, argv);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

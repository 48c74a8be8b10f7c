// Checks of the Node test environment that the other common tests rely on.
#include "common/test/node_test_environment.h"

#include "gtest/gtest.h"

namespace vornelle::test {
namespace {

using NodeTestEnvironmentTest = NodeTest;

TEST_F(NodeTestEnvironmentTest, RunsScriptsWithNodeAndReportsExceptions) {
  EXPECT_EQ(RunToString("typeof require('events')"), "function");
  EXPECT_NE(node::GetCurrentEnvironment(context()), nullptr);
  EXPECT_EQ(RunExpectingException("null.x"),
            "TypeError: Cannot read properties of null (reading 'x')");
}

TEST_F(NodeTestEnvironmentTest, TicksMicrotasksTimersAndUncaughtExceptions) {
  // Ticks and microtasks run when the script's callback scope closes; timers
  // need the loop.
  Run("globalThis.order = [];"
      "setTimeout(() => { order.push('timer'); throw new Error('late'); }, 1);"
      "Promise.resolve().then(() => order.push('microtask'));"
      "process.nextTick(() => order.push('tick'));");
  EXPECT_EQ(RunToString("order.join()"), "tick,microtask");
  node_env().SpinLoop();
  EXPECT_EQ(RunToString("order.join()"), "tick,microtask,timer");
  EXPECT_EQ(node_env().TakeUncaughtExceptions(),
            std::vector<std::string>{"Error: late"});
  EXPECT_TRUE(node_env().TakeUncaughtExceptions().empty());
}

}  // namespace
}  // namespace vornelle::test

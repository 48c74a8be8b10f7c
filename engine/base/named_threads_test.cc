// Thread roles: registration, lookup from any thread, and the twice-registered
// error.
#include "engine/base/named_threads.h"

#include <gtest/gtest.h>

#include "engine/base/bind.h"
#include "engine/base/test/task_environment.h"
#include "engine/base/thread.h"
#include "engine/base/waitable_event.h"

namespace engine {
namespace {

// Checks role lookup through real runners: the test environment's main thread plays UI and a
// started thread plays IO. The first test looks roles up before, during and after a block holding
// the registrations, from both threads; the second expects a duplicate registration to kill the
// process.
TEST(NamedThreadsTest, RolesResolveFromAnyThread) {
  test::TaskEnvironment task_environment;
  Thread io("IO");
  ASSERT_TRUE(io.StartWithOptions({.message_pump_type = MessagePumpType::kIO}));
  EXPECT_FALSE(GetTaskRunnerForRole(ThreadRole::kUI));
  EXPECT_FALSE(CurrentlyOnRole(ThreadRole::kUI));
  {
    // Both registrations end with this block, and the IO one goes before the thread itself, which
    // is declared outside.
    ScopedThreadRole ui(ThreadRole::kUI,
                        task_environment.GetMainThreadTaskRunner());
    ScopedThreadRole io_role(ThreadRole::kIO, io.task_runner());
    EXPECT_TRUE(CurrentlyOnRole(ThreadRole::kUI));
    EXPECT_FALSE(CurrentlyOnRole(ThreadRole::kIO));
    // Both flags start at the opposite of the expected value, so a task that wrote nothing would
    // fail the checks.
    bool on_io = false;
    bool on_ui = true;
    WaitableEvent done;
    GetTaskRunnerForRole(ThreadRole::kIO)
        ->PostTask(FROM_HERE,
                   BindOnce(
                       [](bool* on_io, bool* on_ui, WaitableEvent* done) {
                         *on_io = CurrentlyOnRole(ThreadRole::kIO);
                         *on_ui = CurrentlyOnRole(ThreadRole::kUI);
                         done->Signal();
                       },
                       &on_io, &on_ui, &done));
    // The task writes through pointers to this stack frame, so the block must not end, nor the
    // flags be read, before it signals.
    done.Wait();
    EXPECT_TRUE(on_io);
    EXPECT_FALSE(on_ui);
  }
  // The IO thread is still running here; the lookup is null because the role was unregistered.
  EXPECT_FALSE(GetTaskRunnerForRole(ThreadRole::kIO));
  EXPECT_STREQ(ThreadRoleName(ThreadRole::kIO), "IO");
}

TEST(NamedThreadsDeathTest, RegisteringARoleTwiceIsAProgrammingError) {
  // This style re-executes the test binary for the child instead of only forking, which matters
  // once threads may exist.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  test::TaskEnvironment task_environment;
  ScopedThreadRole ui(ThreadRole::kUI,
                      task_environment.GetMainThreadTaskRunner());
  EXPECT_DEATH(RegisterTaskRunnerForRole(
                   ThreadRole::kUI, task_environment.GetMainThreadTaskRunner()),
               "registered twice");
}

}  // namespace
}  // namespace engine

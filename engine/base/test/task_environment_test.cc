// The task environment's mock time: delayed tasks run in the order they fall
// due, each with the clocks at its run time, without waiting.
#include "engine/base/test/task_environment.h"

#include <string>
#include <vector>

#include "engine/base/bind.h"
#include "gtest/gtest.h"

namespace engine::test {
namespace {

// These tests drive a mock-time environment by hand and compare what ran, and when, with the clock
// readings. Delayed tasks are posted to the main thread's runner, and nothing delayed runs until
// the test moves the clock. The tasks write to locals through unowned pointers, so each test keeps
// those locals alive while it fast-forwards. The last test checks that destroying the environment
// gives the real clocks back.
struct Record {
  std::string name;
  TimeDelta at;
};

TEST(TaskEnvironmentMockTimeTest, DelayedTasksRunInDueOrderAtTheirTime) {
  TaskEnvironment environment(TaskEnvironment::TimeSource::kMockTime);
  const TimeTicks start = TimeTicks::Now();
  const Time wall_start = Time::Now();
  EXPECT_EQ(environment.NowTicks(), start);
  std::vector<Record> log;
  auto post = [&](const char* name, int delay_ms) {
    environment.GetMainThreadTaskRunner()->PostDelayedTask(
        FROM_HERE,
        BindOnce(
            [](std::vector<Record>* log, std::string name, TimeTicks start) {
              // The offset is read while the task runs, so it shows the clock at that moment and
              // not at the end of the window.
              log->push_back({name, TimeTicks::Now() - start});
            },
            Unretained(&log), std::string(name), start),
        TimeDelta::FromMilliseconds(delay_ms));
  };
  // Posted out of due order, so the order in the log can only come from the run times.
  post("late", 300);
  post("early", 100);
  post("middle", 200);
  post("much later", 10000);
  // The clock stands still until the test moves it.
  environment.RunUntilIdle();
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(TimeTicks::Now(), start);
  EXPECT_EQ(environment.NextMainThreadPendingTaskDelay(),
            TimeDelta::FromMilliseconds(100));

  // The window ends between two tasks: 100 and 200 fall inside, 300 stays queued. The next delay
  // is then 300 - 250 = 50 ms.
  environment.FastForwardBy(TimeDelta::FromMilliseconds(250));
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].name, "early");
  EXPECT_EQ(log[0].at, TimeDelta::FromMilliseconds(100));
  EXPECT_EQ(log[1].name, "middle");
  EXPECT_EQ(log[1].at, TimeDelta::FromMilliseconds(200));
  EXPECT_EQ(TimeTicks::Now() - start, TimeDelta::FromMilliseconds(250));
  EXPECT_EQ(Time::Now() - wall_start, TimeDelta::FromMilliseconds(250));
  EXPECT_EQ(environment.NextMainThreadPendingTaskDelay(),
            TimeDelta::FromMilliseconds(50));

  // The clock jumps to 300 and then to 10000 ms, leaving the queue empty.
  environment.FastForwardUntilNoTasksRemain();
  ASSERT_EQ(log.size(), 4u);
  EXPECT_EQ(log[2].name, "late");
  EXPECT_EQ(log[3].name, "much later");
  EXPECT_EQ(log[3].at, TimeDelta::FromMilliseconds(10000));
  EXPECT_EQ(environment.NextMainThreadPendingTaskDelay(), TimeDelta::Max());
}

TEST(TaskEnvironmentMockTimeTest,
     ATaskPostedByADelayedTaskRunsInTheSameWindow) {
  TaskEnvironment environment(TaskEnvironment::TimeSource::kMockTime);
  int ticks = 0;
  // A timer that reposts itself every 16 ms, three times.
  std::function<void()> tick = [&] {
    // The first and second runs repost and the third does not, so no queued task still points at
    // `tick` when the test ends.
    if (++ticks < 3) {
      environment.GetMainThreadTaskRunner()->PostDelayedTask(
          FROM_HERE,
          BindOnce([](std::function<void()>* f) { (*f)(); }, Unretained(&tick)),
          TimeDelta::FromMilliseconds(16));
    }
  };
  environment.GetMainThreadTaskRunner()->PostDelayedTask(
      FROM_HERE,
      BindOnce([](std::function<void()>* f) { (*f)(); }, Unretained(&tick)),
      TimeDelta::FromMilliseconds(16));
  // Runs fall due at 16, 32 and 48 ms. A window of 40 covers the first two, including the one
  // posted during the window.
  environment.FastForwardBy(TimeDelta::FromMilliseconds(40));
  EXPECT_EQ(ticks, 2);
  // 40 + 8 = 48, exactly the third due time, which shows that the window's end is inclusive.
  environment.FastForwardBy(TimeDelta::FromMilliseconds(8));
  EXPECT_EQ(ticks, 3);
}

TEST(TaskEnvironmentMockTimeTest, TheSystemClockComesBackAfterwards) {
  TimeTicks frozen;
  {
    TaskEnvironment environment(TaskEnvironment::TimeSource::kMockTime);
    frozen = TimeTicks::Now();
    environment.FastForwardBy(TimeDelta::FromDays(1));
  }
  // The system clock is far behind a day of mock time.
  EXPECT_LT(TimeTicks::Now(), frozen + TimeDelta::FromDays(1));
  TaskEnvironment system_time;
  // `frozen` was taken from the real clock when the mock environment started, so real time cannot
  // be behind it.
  EXPECT_GE(TimeTicks::Now(), frozen);
}

}  // namespace
}  // namespace engine::test

// TaskEnvironment: the test thread's executor and the thread pool.
#include "engine/base/test/task_environment.h"

#include <atomic>
#include <optional>

#include "engine/base/check.h"

#include "engine/base/current_thread.h"
#include "engine/base/message_pump_type.h"
#include "engine/base/run_loop.h"
#include "engine/base/single_thread_task_executor.h"
#include "engine/base/thread_pool.h"

namespace engine::test {

namespace {

// The mock clock: microseconds of TimeTicks, and the wall-clock reading that
// went with its start. Read from any thread while a mock environment lives.
std::atomic<int64_t> g_mock_ticks{0};
// Kept apart from the current reading so that elapsed mock time can be added to the wall-clock
// start.
std::atomic<int64_t> g_mock_start_ticks{0};
// Claimed with an exchange in the constructor and released in the destructor, because the clock
// state is global and cannot serve two environments.
std::atomic<bool> g_mock_clock_in_use{false};
// Not atomic: it is written before the overrides are installed and stays unchanged while they are
// in place.
Time g_mock_start_time;

TimeTicks MockTicksNow() {
  return TimeTicks::FromInternalValue(g_mock_ticks.load());
}

// Wall time follows the ticks. With a start of 1,000,000 and a current reading of 1,250,000
// microseconds, this returns the start time plus 250 ms.
Time MockTimeNow() {
  return g_mock_start_time +
         TimeDelta::FromMicroseconds(g_mock_ticks.load() -
                                     g_mock_start_ticks.load());
}

}  // namespace

TaskEnvironment::TaskEnvironment(TimeSource time_source)
    : TaskEnvironment(MainThreadType::kDefault, time_source) {}

TaskEnvironment::TaskEnvironment(MainThreadType type, TimeSource time_source)
    : executor_(std::make_unique<SingleThreadTaskExecutor>(
          type == MainThreadType::kIO ? MessagePumpType::kIO
                                      : MessagePumpType::kDefault)),
      time_source_(time_source) {
  if (time_source_ == TimeSource::kMockTime) {
    CHECK(!g_mock_clock_in_use.exchange(true))
        << "a second mock-time TaskEnvironment";
    // Both readings must come from the system clocks, so they are taken before the overrides go
    // in. Mock time therefore starts at the real present.
    g_mock_start_time = Time::Now();
    int64_t start = (TimeTicks::Now() - TimeTicks()).InMicroseconds();
    g_mock_start_ticks.store(start);
    g_mock_ticks.store(start);
    subtle::SetClockOverridesForTesting(&MockTicksNow, &MockTimeNow);
  }
  // A pool that is already running is used as it is and left running by the destructor.
  if (!ThreadPool::IsRunning()) {
    ThreadPool::Start(kThreadPoolWorkers);
    started_thread_pool_ = true;
  }
}

TaskEnvironment::~TaskEnvironment() {
  // The pool goes first, while the mock clock is still installed and the main executor still
  // exists; the executor is destroyed with the members after this body.
  if (started_thread_pool_)
    ThreadPool::Shutdown();
  if (time_source_ == TimeSource::kMockTime) {
    subtle::SetClockOverridesForTesting(nullptr, nullptr);
    g_mock_clock_in_use.store(false);
  }
}

TimeTicks TaskEnvironment::NowTicks() const {
  CHECK(time_source_ == TimeSource::kMockTime) << "NowTicks needs mock time";
  return MockTicksNow();
}

TimeDelta TaskEnvironment::NextMainThreadPendingTaskDelay() {
  CHECK(time_source_ == TimeSource::kMockTime)
      << "NextMainThreadPendingTaskDelay needs mock time";
  // A posted delayed task sits in the incoming queue until the loop moves it to the delayed heap,
  // and only the heap is consulted below. Without this run a fresh post would be missed.
  RunUntilIdle();
  std::optional<TimeTicks> next = CurrentThread::NextDelayedRunTimeForTesting();
  if (!next)
    return TimeDelta::Max();
  TimeDelta delay = *next - MockTicksNow();
  return delay.is_negative() ? TimeDelta() : delay;
}

void TaskEnvironment::FastForwardBy(TimeDelta delta) {
  CHECK(time_source_ == TimeSource::kMockTime)
      << "FastForwardBy needs mock time";
  CHECK(!delta.is_negative()) << "time does not run backwards";
  const TimeTicks end = MockTicksNow() + delta;
  // Steps from one due time to the next. With tasks due at 100, 200 and 300 ms and a delta of 250,
  // the clock stops at 100 and 200, then the loop breaks. A task due exactly at the end still
  // runs, and delayed tasks posted along the way are considered on the next pass.
  for (;;) {
    RunUntilIdle();
    std::optional<TimeTicks> next =
        CurrentThread::NextDelayedRunTimeForTesting();
    if (!next || *next > end)
      break;
    if (*next > MockTicksNow())
      g_mock_ticks.store((*next - TimeTicks()).InMicroseconds());
  }
  // Covers the rest of the window, such as from 200 to 250 ms, even when no task was due.
  g_mock_ticks.store((end - TimeTicks()).InMicroseconds());
  RunUntilIdle();
}

void TaskEnvironment::FastForwardUntilNoTasksRemain() {
  CHECK(time_source_ == TimeSource::kMockTime)
      << "FastForwardUntilNoTasksRemain needs mock time";
  // There is no end time here, so a task that keeps reposting itself with a delay keeps this from
  // returning.
  for (;;) {
    RunUntilIdle();
    std::optional<TimeTicks> next =
        CurrentThread::NextDelayedRunTimeForTesting();
    if (!next)
      return;
    if (*next > MockTicksNow())
      g_mock_ticks.store((*next - TimeTicks()).InMicroseconds());
  }
}

scoped_refptr<SingleThreadTaskRunner> TaskEnvironment::GetMainThreadTaskRunner()
    const {
  return executor_->task_runner();
}

void TaskEnvironment::RunUntilIdle() {
  // Each pass drains this thread, then polls the pool with a zero timeout. Both must be idle in
  // the same pass, since either side can post to the other.
  for (;;) {
    RunLoop().RunUntilIdle();
    // The pool first: once it has nothing running, whatever it posted here is
    // already queued, so a main thread idle after that is idle for good.
    if (ThreadPool::WaitForIdleForTesting(TimeDelta()) &&
        CurrentThread::IsIdleForTesting())
      return;
    // Short waits, so a pool task that waits for the main thread cannot
    // deadlock us.
    ThreadPool::WaitForIdleForTesting(TimeDelta::FromMilliseconds(1));
  }
}

}  // namespace engine::test

// TaskEnvironment: what a unit test needs to run tasks. It gives the test's
// thread an executor of the chosen pump type
// (SingleThreadTaskRunner::GetCurrentDefault() works, RunLoop can run) and
// starts the ThreadPool, shutting it down again when destroyed.
//
//   class LoaderTest : public testing::Test {
//     engine::test::TaskEnvironment task_environment_;
//   };
//   ...
//   task_environment_.RunUntilIdle();
//
// With TimeSource::kMockTime the clocks (TimeTicks::Now, Time::Now) stand
// still until the test moves them: FastForwardBy runs the main thread's
// delayed tasks in the order they fall due, each with the clock at its run
// time, so timers and animations run without waiting. At most one mock-time
// environment lives at a time.
//
// Create it first in a fixture, so it is destroyed last. Threading: the test's
// thread only.
#ifndef ENGINE_BASE_TEST_TASK_ENVIRONMENT_H_
#define ENGINE_BASE_TEST_TASK_ENVIRONMENT_H_

#include <memory>

#include "engine/base/ref_counted.h"
#include "engine/base/single_thread_task_runner.h"
#include "engine/base/time.h"

namespace engine {
class SingleThreadTaskExecutor;
}

namespace engine::test {

class TaskEnvironment {
 public:
  enum class MainThreadType {
    kDefault,
    kIO,  // the test thread can watch file descriptors
  };

  // Worker threads of the pool for ordinary tasks.
  static constexpr int kThreadPoolWorkers = 4;

  enum class TimeSource {
    kSystemTime,
    kMockTime,
  };

  explicit TaskEnvironment(MainThreadType type = MainThreadType::kDefault,
                           TimeSource time_source = TimeSource::kSystemTime);
  explicit TaskEnvironment(TimeSource time_source);
  TaskEnvironment(const TaskEnvironment&) = delete;
  TaskEnvironment& operator=(const TaskEnvironment&) = delete;
  // Shuts the pool down (see ThreadPool::Shutdown) and then destroys the main
  // thread's remaining tasks without running them.
  ~TaskEnvironment();

  scoped_refptr<SingleThreadTaskRunner> GetMainThreadTaskRunner() const;

  // Runs main-thread tasks and waits for pool tasks until neither has anything
  // ready: replies the pool posts back are run too. Delayed tasks that are not
  // yet due stay queued.
  void RunUntilIdle();

  // Mock time only (a CHECK otherwise). Runs what is ready, then each delayed
  // main-thread task due within |delta| at its run time, and leaves the clock
  // |delta| later.
  void FastForwardBy(TimeDelta delta);
  // Runs every main-thread task, delayed ones included, moving the clock to
  // each; returns at once when nothing is queued.
  void FastForwardUntilNoTasksRemain();
  // The delay until the next delayed main-thread task (after running what is
  // ready); TimeDelta::Max() for none.
  TimeDelta NextMainThreadPendingTaskDelay();
  // The mock clock's reading.
  TimeTicks NowTicks() const;

 private:
  std::unique_ptr<SingleThreadTaskExecutor> executor_;
  bool started_thread_pool_ = false;
  const TimeSource time_source_;
};

}  // namespace engine::test

#endif  // ENGINE_BASE_TEST_TASK_ENVIRONMENT_H_

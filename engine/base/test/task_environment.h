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
// Create it first in a fixture, so it is destroyed last. Threading: the test's
// thread only.
#ifndef ENGINE_BASE_TEST_TASK_ENVIRONMENT_H_
#define ENGINE_BASE_TEST_TASK_ENVIRONMENT_H_

#include <memory>

#include "engine/base/ref_counted.h"
#include "engine/base/single_thread_task_runner.h"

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

  explicit TaskEnvironment(MainThreadType type = MainThreadType::kDefault);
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

 private:
  std::unique_ptr<SingleThreadTaskExecutor> executor_;
  bool started_thread_pool_ = false;
};

}  // namespace engine::test

#endif  // ENGINE_BASE_TEST_TASK_ENVIRONMENT_H_

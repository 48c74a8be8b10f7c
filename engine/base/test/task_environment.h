// TaskEnvironment: what a unit test needs to run tasks. It gives the test's
// thread an executor (SingleThreadTaskRunner::GetCurrentDefault() works,
// RunLoop can run) of the chosen pump type.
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

  explicit TaskEnvironment(MainThreadType type = MainThreadType::kDefault);
  TaskEnvironment(const TaskEnvironment&) = delete;
  TaskEnvironment& operator=(const TaskEnvironment&) = delete;
  ~TaskEnvironment();

  scoped_refptr<SingleThreadTaskRunner> GetMainThreadTaskRunner() const;

  // Runs every task that is ready on the main thread, including tasks they
  // post, until none is left. Delayed tasks that are not yet due stay queued.
  void RunUntilIdle();

 private:
  std::unique_ptr<SingleThreadTaskExecutor> executor_;
};

}  // namespace engine::test

#endif  // ENGINE_BASE_TEST_TASK_ENVIRONMENT_H_

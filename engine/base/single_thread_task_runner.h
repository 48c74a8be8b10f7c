// SingleThreadTaskRunner: a SequencedTaskRunner whose tasks all run on one
// thread. SingleThreadTaskRunner::GetCurrentDefault() is the runner of the
// calling thread's executor.
#ifndef ENGINE_BASE_SINGLE_THREAD_TASK_RUNNER_H_
#define ENGINE_BASE_SINGLE_THREAD_TASK_RUNNER_H_

#include "engine/base/sequenced_task_runner.h"

namespace engine {

class SingleThreadTaskRunner : public SequencedTaskRunner {
 public:
  bool BelongsToCurrentThread() const { return RunsTasksInCurrentSequence(); }

  // The calling thread's runner; CHECKs that the thread has one.
  static scoped_refptr<SingleThreadTaskRunner> GetCurrentDefault();
  static bool HasCurrentDefault();

  // Makes `runner` the thread's default (and its sequence's default) for its
  // scope.
  class CurrentDefaultHandle {
   public:
    explicit CurrentDefaultHandle(scoped_refptr<SingleThreadTaskRunner> runner);
    CurrentDefaultHandle(const CurrentDefaultHandle&) = delete;
    CurrentDefaultHandle& operator=(const CurrentDefaultHandle&) = delete;
    ~CurrentDefaultHandle();

   private:
    scoped_refptr<SingleThreadTaskRunner> runner_;
    SingleThreadTaskRunner* previous_;
    SequencedTaskRunner::CurrentDefaultHandle sequenced_handle_;
  };

 protected:
  SingleThreadTaskRunner() = default;
  ~SingleThreadTaskRunner() override = default;
};

}  // namespace engine

#endif  // ENGINE_BASE_SINGLE_THREAD_TASK_RUNNER_H_

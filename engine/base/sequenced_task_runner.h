// SequencedTaskRunner: a TaskRunner whose tasks run one at a time, in posting
// order (delayed tasks by run time, then posting order), each seeing the
// effects of the ones before. The current sequence's default runner is
// thread-local: GetCurrentDefault() on a thread that runs a single-thread
// executor, or inside a task of a sequenced pool runner.
#ifndef ENGINE_BASE_SEQUENCED_TASK_RUNNER_H_
#define ENGINE_BASE_SEQUENCED_TASK_RUNNER_H_

#include <memory>

#include "engine/base/task_runner.h"

namespace engine {

class SequencedTaskRunner : public TaskRunner {
 public:
  // A non-nestable task never runs inside a nested run loop; it waits for the
  // outer loop.
  bool PostNonNestableTask(const Location& from_here, OnceClosure task);
  virtual bool PostNonNestableDelayedTask(const Location& from_here,
                                          OnceClosure task,
                                          TimeDelta delay) = 0;

  // True when called from a task of this runner (or from its thread, for a
  // single thread).
  virtual bool RunsTasksInCurrentSequence() const = 0;

  // Deletes `object` in a task on this sequence.
  template <typename T>
  bool DeleteSoon(const Location& from_here, std::unique_ptr<T> object) {
    return PostNonNestableTask(
        from_here, BindOnce([](std::unique_ptr<T>) {}, std::move(object)));
  }

  // The runner of the sequence the caller runs on; CHECKs that there is one.
  static scoped_refptr<SequencedTaskRunner> GetCurrentDefault();
  static bool HasCurrentDefault();

  // Makes a runner the current default for its scope (nests). Set by executors
  // and pools.
  class CurrentDefaultHandle {
   public:
    explicit CurrentDefaultHandle(scoped_refptr<SequencedTaskRunner> runner);
    CurrentDefaultHandle(const CurrentDefaultHandle&) = delete;
    CurrentDefaultHandle& operator=(const CurrentDefaultHandle&) = delete;
    ~CurrentDefaultHandle();

   private:
    scoped_refptr<SequencedTaskRunner> runner_;
    SequencedTaskRunner* previous_;
  };

 protected:
  SequencedTaskRunner() = default;
  ~SequencedTaskRunner() override = default;
};

}  // namespace engine

#endif  // ENGINE_BASE_SEQUENCED_TASK_RUNNER_H_

// TaskRunner: something tasks can be posted to. Implementations decide where
// and in which order they run (see SequencedTaskRunner and
// SingleThreadTaskRunner for ordering promises).
//
// Threading: every method may be called from any thread. A runner is reference
// counted; keep a scoped_refptr to post later. Posting returns false when the
// runner no longer accepts tasks (its thread or pool has shut down); the task
// is then destroyed at once on the posting thread.
#ifndef ENGINE_BASE_TASK_RUNNER_H_
#define ENGINE_BASE_TASK_RUNNER_H_

#include <memory>
#include <utility>

#include "engine/base/bind.h"
#include "engine/base/callback.h"
#include "engine/base/location.h"
#include "engine/base/ref_counted.h"
#include "engine/base/time.h"

namespace engine {

class TaskRunner : public RefCountedThreadSafe<TaskRunner> {
 public:
  TaskRunner(const TaskRunner&) = delete;
  TaskRunner& operator=(const TaskRunner&) = delete;

  bool PostTask(const Location& from_here, OnceClosure task);
  // Runs `task` no earlier than `delay` from now. A zero or negative delay
  // posts an ordinary task.
  virtual bool PostDelayedTask(const Location& from_here,
                               OnceClosure task,
                               TimeDelta delay) = 0;

  // Runs `task` here and then `reply` on the sequence that called
  // PostTaskAndReply (which must have a current default runner:
  // SequencedTaskRunner::HasCurrentDefault()). The reply runs only after the
  // task; if the task is dropped, so is the reply, and the reply is then
  // destroyed on its own sequence when that sequence still accepts tasks.
  // Returns false when the task could not be posted (both are destroyed).
  bool PostTaskAndReply(const Location& from_here,
                        OnceClosure task,
                        OnceClosure reply);

  // Like PostTaskAndReply, handing the task's result to the reply.
  template <typename TaskResult, typename ReplyArg>
  bool PostTaskAndReplyWithResult(const Location& from_here,
                                  OnceCallback<TaskResult()> task,
                                  OnceCallback<void(ReplyArg)> reply) {
    auto result = std::make_unique<TaskResult>();
    TaskResult* result_slot = result.get();
    // The reply (which owns the result) is only destroyed after the task has
    // run or been dropped, so writing through `result_slot` is safe.
    return PostTaskAndReply(
        from_here,
        BindOnce([](OnceCallback<TaskResult()> task,
                    TaskResult* slot) { *slot = std::move(task).Run(); },
                 std::move(task), Unretained(result_slot)),
        BindOnce(
            [](OnceCallback<void(ReplyArg)> reply,
               std::unique_ptr<TaskResult> result) {
              std::move(reply).Run(std::move(*result));
            },
            std::move(reply), std::move(result)));
  }

 protected:
  friend class RefCountedThreadSafe<TaskRunner>;
  TaskRunner() = default;
  virtual ~TaskRunner() = default;
};

}  // namespace engine

#endif  // ENGINE_BASE_TASK_RUNNER_H_

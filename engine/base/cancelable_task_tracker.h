// CancelableTaskTracker: posts tasks (with optional replies) that can be
// cancelled later from the tracker's sequence. A cancelled task that has not
// started does not run; a cancelled reply never runs. Destroying the tracker
// cancels everything it tracks.
//
// clang-format off
//   task_id_ = tracker_.PostTaskAndReply(file_runner.get(), FROM_HERE,
//                                        BindOnce(&LoadIcon, path),
//                                        BindOnce(&Menu::OnIconLoaded, Unretained(this)));
//   ...
//   tracker_.TryCancel(task_id_);
// clang-format on
//
// Cancelling cannot stop a task that is already running; it only keeps the
// reply from running. Threading: create, post, cancel and destroy on one
// sequence (which needs a current default runner, for replies). The tasks
// themselves run wherever their runner runs them.
#ifndef ENGINE_BASE_CANCELABLE_TASK_TRACKER_H_
#define ENGINE_BASE_CANCELABLE_TASK_TRACKER_H_

#include <atomic>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <utility>

#include "engine/base/bind.h"
#include "engine/base/callback.h"
#include "engine/base/location.h"
#include "engine/base/ref_counted.h"
#include "engine/base/sequence_checker.h"
#include "engine/base/task_runner.h"
#include "engine/base/weak_ptr.h"

namespace engine {

namespace internal {

class CancellationFlag : public RefCountedThreadSafe<CancellationFlag> {
 public:
  void Cancel() { canceled_.store(true, std::memory_order_release); }
  bool IsCanceled() const { return canceled_.load(std::memory_order_acquire); }

 private:
  friend class RefCountedThreadSafe<CancellationFlag>;
  ~CancellationFlag() = default;
  std::atomic<bool> canceled_{false};
};

}  // namespace internal

class CancelableTaskTracker {
 public:
  using TaskId = int64_t;
  static constexpr TaskId kBadTaskId = 0;

  CancelableTaskTracker();
  CancelableTaskTracker(const CancelableTaskTracker&) = delete;
  CancelableTaskTracker& operator=(const CancelableTaskTracker&) = delete;
  ~CancelableTaskTracker();

  // Return kBadTaskId when the runner refuses the task.
  TaskId PostTask(TaskRunner* runner,
                  const Location& from_here,
                  OnceClosure task);
  TaskId PostTaskAndReply(TaskRunner* runner,
                          const Location& from_here,
                          OnceClosure task,
                          OnceClosure reply);
  template <typename TaskResult, typename ReplyArg>
  TaskId PostTaskAndReplyWithResult(TaskRunner* runner,
                                    const Location& from_here,
                                    OnceCallback<TaskResult()> task,
                                    OnceCallback<void(ReplyArg)> reply) {
    auto result = std::make_unique<TaskResult>();
    TaskResult* slot = result.get();
    return PostTaskAndReply(
        runner, from_here,
        BindOnce([](OnceCallback<TaskResult()> task,
                    TaskResult* slot) { *slot = std::move(task).Run(); },
                 std::move(task), Unretained(slot)),
        BindOnce(
            [](OnceCallback<void(ReplyArg)> reply,
               std::unique_ptr<TaskResult> result) {
              std::move(reply).Run(std::move(*result));
            },
            std::move(reply), std::move(result)));
  }

  // Unknown or finished ids are ignored.
  void TryCancel(TaskId id);
  void TryCancelAll();
  // True while some posted task or its reply has neither finished nor been
  // dropped.
  bool HasTrackedTasks() const;

 private:
  class Untracker;

  void Untrack(TaskId id);

  std::unordered_map<TaskId, scoped_refptr<internal::CancellationFlag>>
      tracked_;
  TaskId next_id_ = 1;
  SequenceChecker sequence_checker_;
  WeakPtrFactory<CancelableTaskTracker> weak_factory_{this};
};

}  // namespace engine

#endif  // ENGINE_BASE_CANCELABLE_TASK_TRACKER_H_

// CancelableTaskTracker: flags shared between the tracker and its wrapped
// tasks.
#include "engine/base/cancelable_task_tracker.h"

#include "engine/base/callback_helpers.h"
#include "engine/base/sequenced_task_runner.h"

namespace engine {

// Stops tracking a task when destroyed, whether its reply ran or was dropped.
// Bound into the reply, so it normally dies on the tracker's sequence; if it
// dies anywhere else (the sequence is gone) it leaves the tracker alone.
class CancelableTaskTracker::Untracker {
 public:
  Untracker(WeakPtr<CancelableTaskTracker> tracker,
            TaskId id,
            scoped_refptr<SequencedTaskRunner> home)
      : tracker_(std::move(tracker)), id_(id), home_(std::move(home)) {}
  Untracker(Untracker&& other) noexcept
      : tracker_(std::move(other.tracker_)),
        id_(other.id_),
        home_(std::move(other.home_)) {}
  Untracker& operator=(Untracker&&) = delete;
  ~Untracker() {
    if (!home_ || !home_->RunsTasksInCurrentSequence())
      return;
    if (CancelableTaskTracker* tracker = tracker_.get())
      tracker->Untrack(id_);
  }

 private:
  WeakPtr<CancelableTaskTracker> tracker_;
  TaskId id_;
  scoped_refptr<SequencedTaskRunner> home_;
};

CancelableTaskTracker::CancelableTaskTracker() = default;

CancelableTaskTracker::~CancelableTaskTracker() {
  DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_checker_);
  TryCancelAll();
}

CancelableTaskTracker::TaskId CancelableTaskTracker::PostTask(
    TaskRunner* runner,
    const Location& from_here,
    OnceClosure task) {
  return PostTaskAndReply(runner, from_here, std::move(task), DoNothing());
}

CancelableTaskTracker::TaskId CancelableTaskTracker::PostTaskAndReply(
    TaskRunner* runner,
    const Location& from_here,
    OnceClosure task,
    OnceClosure reply) {
  DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_checker_);
  CHECK(runner) << "posting to a null runner";
  TaskId id = next_id_++;
  auto flag = MakeRefCounted<internal::CancellationFlag>();
  tracked_.emplace(id, flag);
  OnceClosure wrapped_task = BindOnce(
      [](scoped_refptr<internal::CancellationFlag> flag, OnceClosure task) {
        if (!flag->IsCanceled())
          std::move(task).Run();
      },
      flag, std::move(task));
  OnceClosure wrapped_reply = BindOnce(
      [](scoped_refptr<internal::CancellationFlag> flag, OnceClosure reply,
         Untracker) {
        if (!flag->IsCanceled())
          std::move(reply).Run();
      },
      flag, std::move(reply),
      Untracker(weak_factory_.GetWeakPtr(), id,
                SequencedTaskRunner::GetCurrentDefault()));
  // On refusal both wrappers are destroyed here, and the untracker forgets the
  // id.
  if (!runner->PostTaskAndReply(from_here, std::move(wrapped_task),
                                std::move(wrapped_reply)))
    return kBadTaskId;
  return id;
}

void CancelableTaskTracker::TryCancel(TaskId id) {
  DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_checker_);
  auto it = tracked_.find(id);
  if (it == tracked_.end())
    return;
  it->second->Cancel();
}

void CancelableTaskTracker::TryCancelAll() {
  DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_checker_);
  for (auto& [id, flag] : tracked_)
    flag->Cancel();
}

bool CancelableTaskTracker::HasTrackedTasks() const {
  DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_checker_);
  return !tracked_.empty();
}

void CancelableTaskTracker::Untrack(TaskId id) {
  DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_checker_);
  tracked_.erase(id);
}

}  // namespace engine

// PendingTask's out-of-line members (kept here so the callback state is
// destroyed in one place).
#include "engine/base/pending_task.h"

#include <utility>

namespace engine {

PendingTask::PendingTask() = default;

PendingTask::PendingTask(const Location& posted_from,
                         OnceClosure task,
                         TimeTicks queue_time,
                         TimeTicks delayed_run_time,
                         Nestable nestable)
    : task(std::move(task)),
      posted_from(posted_from),
      queue_time(queue_time),
      delayed_run_time(delayed_run_time),
      nestable(nestable) {}

PendingTask::PendingTask(PendingTask&&) noexcept = default;
PendingTask& PendingTask::operator=(PendingTask&&) noexcept = default;
PendingTask::~PendingTask() = default;

}  // namespace engine

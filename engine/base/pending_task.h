// PendingTask: one posted task with where it came from and when it may run.
// Owned by the queue that holds it; moved, never copied.
#ifndef ENGINE_BASE_PENDING_TASK_H_
#define ENGINE_BASE_PENDING_TASK_H_

#include <cstdint>

#include "engine/base/callback.h"
#include "engine/base/location.h"
#include "engine/base/time.h"

namespace engine {

enum class Nestable { kNestable, kNonNestable };

struct PendingTask {
  PendingTask();
  PendingTask(const Location& posted_from,
              OnceClosure task,
              TimeTicks queue_time,
              TimeTicks delayed_run_time,
              Nestable nestable = Nestable::kNestable);
  PendingTask(PendingTask&&) noexcept;
  PendingTask& operator=(PendingTask&&) noexcept;
  ~PendingTask();

  bool is_delayed() const { return !delayed_run_time.is_null(); }

  OnceClosure task;
  Location posted_from;
  // When the task was posted.
  TimeTicks queue_time;
  // Null for a task that may run as soon as the queue reaches it.
  TimeTicks delayed_run_time;
  Nestable nestable = Nestable::kNestable;
  // Order of posting within one queue; breaks ties between equal run times.
  uint64_t sequence_num = 0;
};

}  // namespace engine

#endif  // ENGINE_BASE_PENDING_TASK_H_

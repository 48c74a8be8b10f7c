// CurrentThread: questions and settings about the calling thread's executor,
// for code that does not own it. Every call is about the calling thread and
// must be made on it.
#ifndef ENGINE_BASE_CURRENT_THREAD_H_
#define ENGINE_BASE_CURRENT_THREAD_H_

#include <optional>

#include "engine/base/location.h"
#include "engine/base/message_pump_type.h"
#include "engine/base/pending_task.h"
#include "engine/base/time.h"

namespace engine {

class TaskObserver;

class CurrentThread {
 public:
  CurrentThread() = delete;

  // Whether the calling thread has an executor.
  static bool IsSet();
  // The executor's pump type. CHECKs IsSet().
  static MessagePumpType GetType();
  static bool IsIOThread();

  // CHECK IsSet(). The observer must be removed before it is destroyed.
  static void AddTaskObserver(TaskObserver* observer);
  static void RemoveTaskObserver(TaskObserver* observer);

  // True when no task is ready to run now (delayed tasks not yet due do not
  // count).
  static bool IsIdleForTesting();
  // True when the loop would run a task at once were it asked now (see
  // IsIdleForTesting()). False on a thread without an executor.
  static bool HasTaskReadyNow();

  // Work a descriptor watcher runs at once instead of posting it, for as long
  // as the scope lives: the task observers see it as a task (told before and
  // after it), so whatever they do after each task (script's ticks and
  // microtasks, for one) happens after it too. For work that would have been
  // the next task anyway: the loop at its outermost level (not nested) with
  // no task ready (HasTaskReadyNow() false). Nothing happens on a thread
  // without an executor.
  class ScopedDirectTask {
   public:
    explicit ScopedDirectTask(const Location& from_here);
    ScopedDirectTask(const ScopedDirectTask&) = delete;
    ScopedDirectTask& operator=(const ScopedDirectTask&) = delete;
    ~ScopedDirectTask();

   private:
    PendingTask task_;
  };
  // When the earliest delayed task that reached the thread's loop is due;
  // nullopt for none.
  static std::optional<TimeTicks> NextDelayedRunTimeForTesting();
};

}  // namespace engine

#endif  // ENGINE_BASE_CURRENT_THREAD_H_

// ThreadController: the engine of a SingleThreadTaskExecutor. It owns the
// thread's message pump, queues and default task runner, chooses the next task
// (due delayed tasks first, then posted tasks in order; non-nestable ones wait
// for the outermost loop) and tells task observers. Internal to engine/base:
// use SingleThreadTaskExecutor, CurrentThread and RunLoop.
//
// Threading: everything runs on the thread that created it, except posting,
// which goes through the thread-safe IncomingTaskQueue and may come from
// anywhere.
#ifndef ENGINE_BASE_THREAD_CONTROLLER_H_
#define ENGINE_BASE_THREAD_CONTROLLER_H_

#include <deque>
#include <memory>
#include <optional>
#include <vector>

#include "engine/base/message_pump.h"
#include "engine/base/observer_list.h"
#include "engine/base/pending_task.h"
#include "engine/base/ref_counted.h"
#include "engine/base/run_loop.h"
#include "engine/base/sequence_token.h"
#include "engine/base/single_thread_task_runner.h"
#include "engine/base/task_observer.h"

namespace engine::internal {

class IncomingTaskQueue;

class ThreadController : public MessagePump::Delegate,
                         public RunLoop::Delegate {
 public:
  explicit ThreadController(MessagePumpType type);
  ThreadController(const ThreadController&) = delete;
  ThreadController& operator=(const ThreadController&) = delete;
  ~ThreadController() override;

  // The controller of the calling thread, or null.
  static ThreadController* GetCurrent();

  const scoped_refptr<SingleThreadTaskRunner>& task_runner() const {
    return task_runner_;
  }
  MessagePump* pump() { return pump_.get(); }

  void AddTaskObserver(TaskObserver* observer);
  void RemoveTaskObserver(TaskObserver* observer);

  // True when no task is ready to run now.
  bool IsIdleForTesting() { return !HasTaskReadyNow(); }
  // True when the loop would run a task at once were it asked now: a posted
  // task waits (a delayed one not yet sorted into the heap counts), a timer
  // is due, or a put-off non-nestable task may run.
  bool HasTaskReadyNow();
  // Tells the task observers that work outside the queue runs as a task
  // (before) and has ended (after); see CurrentThread::ScopedDirectTask.
  void WillRunDirectTask(const PendingTask& task);
  void DidRunDirectTask(const PendingTask& task);
  // When the earliest delayed task that reached the loop is due; nullopt for
  // none.
  std::optional<TimeTicks> NextDelayedRunTimeForTesting() const;

 private:
  // MessagePump::Delegate:
  NextWorkInfo DoWork() override;
  void DoIdleWork() override;
  // RunLoop::Delegate:
  void Run() override;
  void Quit() override;

  // True when a non-nestable task put off by a nested loop may run now (no
  // nested loop is running).
  bool HasRunnableDeferredTask() const;
  std::optional<PendingTask> TakeNextTask();
  void RunTask(PendingTask& task);
  NextWorkInfo ComputeNextWork();
  void PushDelayed(PendingTask task);
  PendingTask PopDelayed();

  std::unique_ptr<MessagePump> pump_;
  scoped_refptr<IncomingTaskQueue> incoming_;
  scoped_refptr<SingleThreadTaskRunner> task_runner_;
  // The thread's own token: objects bound to this sequence stay usable on the
  // thread after the executor is gone (for example while a test fixture is torn
  // down).
  SequenceToken sequence_token_;
  std::optional<SingleThreadTaskRunner::CurrentDefaultHandle>
      current_default_handle_;

  // Loop-thread state. Immediate tasks in posting order (delayed ones pass
  // through here on their way to the heap), delayed tasks as a min-heap on (run
  // time, sequence number), and non-nestable tasks that came up inside a nested
  // loop.
  std::deque<PendingTask> work_queue_;
  std::vector<PendingTask> delayed_heap_;
  std::deque<PendingTask> deferred_non_nestable_;
  ObserverList<TaskObserver> task_observers_;
};

}  // namespace engine::internal

#endif  // ENGINE_BASE_THREAD_CONTROLLER_H_

// The thread controller, its incoming queue and the task runner it hands out.
#include "engine/base/thread_controller.h"

#include <algorithm>
#include <mutex>
#include <utility>

#include "engine/base/check.h"
#include "engine/base/platform_thread.h"

namespace engine::internal {
namespace {

thread_local ThreadController* t_controller = nullptr;

// Heap order: the task that runs first (earliest run time, then earliest
// posted) on top.
bool RunsLater(const PendingTask& a, const PendingTask& b) {
  if (a.delayed_run_time != b.delayed_run_time)
    return a.delayed_run_time > b.delayed_run_time;
  return a.sequence_num > b.sequence_num;
}

}  // namespace

// Tasks posted from any thread wait here until the loop takes them. To keep
// posting cheap the pump is woken only when the loop has said it found nothing
// and may be about to sleep; a post to a loop that is busy costs one lock and
// no system call.
class IncomingTaskQueue : public RefCountedThreadSafe<IncomingTaskQueue> {
 public:
  explicit IncomingTaskQueue(scoped_refptr<MessagePump::WakeUp> wake_up)
      : wake_up_(std::move(wake_up)) {}

  bool AddTask(PendingTask task) {
    // Declared before the lock so a refused task is destroyed after unlocking
    // (its destructor may post again).
    PendingTask refused;
    bool wake = false;
    {
      std::lock_guard<std::mutex> hold(lock_);
      if (!accepting_) {
        refused = std::move(task);
        return false;
      }
      task.sequence_num = next_sequence_num_++;
      incoming_.push_back(std::move(task));
      wake = std::exchange(loop_may_sleep_, false);
    }
    // Outside the lock, so the woken loop does not find the lock still held and
    // go back to sleep on it. The wake-up outlives the pump, so a late signal
    // is harmless.
    if (wake)
      wake_up_->Signal();
    return true;
  }

  // Loop thread: moves every incoming task to the (empty) `work_queue`. Finding
  // none, notes that the loop may sleep, so the next post wakes it.
  void ReloadWorkQueue(std::deque<PendingTask>* work_queue) {
    DCHECK(work_queue->empty());
    std::lock_guard<std::mutex> hold(lock_);
    if (incoming_.empty()) {
      loop_may_sleep_ = true;
    } else {
      work_queue->swap(incoming_);
    }
  }

  bool HasIncomingTasks() {
    std::lock_guard<std::mutex> hold(lock_);
    return !incoming_.empty();
  }

  // Refuses every later post and hands back what is still queued.
  std::deque<PendingTask> Shutdown() {
    std::deque<PendingTask> left;
    std::lock_guard<std::mutex> hold(lock_);
    accepting_ = false;
    left.swap(incoming_);
    return left;
  }

 private:
  friend class RefCountedThreadSafe<IncomingTaskQueue>;
  ~IncomingTaskQueue() = default;

  const scoped_refptr<MessagePump::WakeUp> wake_up_;
  std::mutex lock_;
  bool accepting_ = true;  // false after Shutdown()
  std::deque<PendingTask> incoming_;
  uint64_t next_sequence_num_ = 0;
  bool loop_may_sleep_ = false;
};

namespace {

class ThreadTaskRunner : public SingleThreadTaskRunner {
 public:
  explicit ThreadTaskRunner(scoped_refptr<IncomingTaskQueue> incoming)
      : incoming_(std::move(incoming)),
        thread_id_(PlatformThread::CurrentId()) {}

  bool PostDelayedTask(const Location& from_here,
                       OnceClosure task,
                       TimeDelta delay) override {
    return Post(from_here, std::move(task), delay, Nestable::kNestable);
  }
  bool PostNonNestableDelayedTask(const Location& from_here,
                                  OnceClosure task,
                                  TimeDelta delay) override {
    return Post(from_here, std::move(task), delay, Nestable::kNonNestable);
  }
  bool RunsTasksInCurrentSequence() const override {
    return PlatformThread::CurrentId() == thread_id_;
  }

 private:
  ~ThreadTaskRunner() override = default;

  bool Post(const Location& from_here,
            OnceClosure task,
            TimeDelta delay,
            Nestable nestable) {
    CHECK(task) << "posting a null task from " << from_here.ToString();
    TimeTicks now = TimeTicks::Now();
    TimeTicks run_time = delay.is_positive() ? now + delay : TimeTicks();
    return incoming_->AddTask(
        PendingTask(from_here, std::move(task), now, run_time, nestable));
  }

  const scoped_refptr<IncomingTaskQueue> incoming_;
  const PlatformThreadId thread_id_;
};

}  // namespace

ThreadController::ThreadController(MessagePumpType type)
    : pump_(std::make_unique<MessagePump>(type)),
      incoming_(MakeRefCounted<IncomingTaskQueue>(pump_->wake_up())),
      task_runner_(MakeRefCounted<ThreadTaskRunner>(incoming_)),
      sequence_token_(SequenceToken::GetForCurrentThread()) {
  CHECK(!t_controller) << "this thread already has an executor";
  t_controller = this;
  current_default_handle_.emplace(task_runner_);
}

ThreadController::~ThreadController() {
  // Tasks still queued are destroyed, not run. Their destructors may post;
  // those posts are refused. The thread's default runner stays set meanwhile,
  // so destructors can still ask it.
  std::deque<PendingTask> left = incoming_->Shutdown();
  left.clear();
  work_queue_.clear();
  delayed_heap_.clear();
  deferred_non_nestable_.clear();
  current_default_handle_.reset();
  t_controller = nullptr;
}

ThreadController* ThreadController::GetCurrent() {
  return t_controller;
}

void ThreadController::AddTaskObserver(TaskObserver* observer) {
  task_observers_.AddObserver(observer);
}

void ThreadController::RemoveTaskObserver(TaskObserver* observer) {
  task_observers_.RemoveObserver(observer);
}

bool ThreadController::HasTaskReadyNow() {
  if (!work_queue_.empty() || HasRunnableDeferredTask())
    return true;
  if (!delayed_heap_.empty() &&
      delayed_heap_.front().delayed_run_time <= TimeTicks::Now()) {
    return true;
  }
  return incoming_->HasIncomingTasks();
}

void ThreadController::WillRunDirectTask(const PendingTask& task) {
  for (TaskObserver& observer : task_observers_)
    observer.WillProcessTask(task);
}

void ThreadController::DidRunDirectTask(const PendingTask& task) {
  for (TaskObserver& observer : task_observers_)
    observer.DidProcessTask(task);
}

std::optional<TimeTicks> ThreadController::NextDelayedRunTimeForTesting()
    const {
  if (delayed_heap_.empty())
    return std::nullopt;
  return delayed_heap_.front().delayed_run_time;
}

void ThreadController::Run() {
  pump_->Run(this);
}

void ThreadController::Quit() {
  pump_->Quit();
}

MessagePump::Delegate::NextWorkInfo ThreadController::DoWork() {
  std::optional<PendingTask> task = TakeNextTask();
  if (task)
    RunTask(*task);
  return ComputeNextWork();
}

void ThreadController::DoIdleWork() {
  QuitInnermostIfIdleQuitRequested();
}

void ThreadController::PushDelayed(PendingTask task) {
  delayed_heap_.push_back(std::move(task));
  std::push_heap(delayed_heap_.begin(), delayed_heap_.end(), RunsLater);
}

PendingTask ThreadController::PopDelayed() {
  std::pop_heap(delayed_heap_.begin(), delayed_heap_.end(), RunsLater);
  PendingTask task = std::move(delayed_heap_.back());
  delayed_heap_.pop_back();
  return task;
}

std::optional<PendingTask> ThreadController::TakeNextTask() {
  if (HasRunnableDeferredTask()) {
    PendingTask task = std::move(deferred_non_nestable_.front());
    deferred_non_nestable_.pop_front();
    return task;
  }
  const bool nested = run_depth() > 1;
  TimeTicks now;
  for (;;) {
    std::optional<PendingTask> candidate;
    // Due delayed tasks go first, so a stream of posted tasks cannot hold back
    // a timer.
    if (!delayed_heap_.empty()) {
      if (now.is_null())
        now = TimeTicks::Now();
      if (delayed_heap_.front().delayed_run_time <= now)
        candidate = PopDelayed();
    }
    if (!candidate) {
      if (work_queue_.empty())
        incoming_->ReloadWorkQueue(&work_queue_);
      if (work_queue_.empty())
        return std::nullopt;
      PendingTask task = std::move(work_queue_.front());
      work_queue_.pop_front();
      if (task.is_delayed()) {
        PushDelayed(std::move(task));
        continue;
      }
      candidate = std::move(task);
    }
    if (candidate->task.IsCancelled())
      continue;  // A weak receiver is gone: drop it.
    if (nested && candidate->nestable == Nestable::kNonNestable) {
      deferred_non_nestable_.push_back(std::move(*candidate));
      continue;
    }
    return candidate;
  }
}

bool ThreadController::HasRunnableDeferredTask() const {
  return run_depth() <= 1 && !deferred_non_nestable_.empty();
}

void ThreadController::RunTask(PendingTask& task) {
  for (TaskObserver& observer : task_observers_)
    observer.WillProcessTask(task);
  std::move(task.task).Run();
  for (TaskObserver& observer : task_observers_)
    observer.DidProcessTask(task);
}

MessagePump::Delegate::NextWorkInfo ThreadController::ComputeNextWork() {
  if (!work_queue_.empty())
    return {};
  if (HasRunnableDeferredTask())
    return {};
  incoming_->ReloadWorkQueue(&work_queue_);
  if (!work_queue_.empty())
    return {};
  if (delayed_heap_.empty())
    return {TimeTicks::Max()};
  TimeTicks next = delayed_heap_.front().delayed_run_time;
  if (next <= TimeTicks::Now())
    return {};
  return {next};
}

}  // namespace engine::internal

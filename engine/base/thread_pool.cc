// The thread pool: sequences of tasks scheduled onto two groups of lazily
// started workers (one for tasks that may block), a service thread that holds
// delayed tasks until they are due, and dedicated threads for single-thread
// runners.
#include "engine/base/thread_pool.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/base/bind.h"
#include "engine/base/check.h"
#include "engine/base/logging.h"
#include "engine/base/pending_task.h"
#include "engine/base/platform_thread.h"
#include "engine/base/sequence_token.h"
#include "engine/base/thread.h"
#include "engine/base/thread_restrictions.h"

namespace engine {
namespace {

class ThreadPoolImpl;

// Tasks that run one at a time. Sequenced runners are these; each parallel task
// gets a one-off sequence of its own. A sequence is in its group's queue (or
// running) while it has tasks.
class PooledSequence : public SequencedTaskRunner {
 public:
  PooledSequence(scoped_refptr<ThreadPoolImpl> pool,
                 const TaskTraits& traits,
                 bool parallel)
      : pool_(std::move(pool)),
        traits_(traits),
        parallel_(parallel),
        token_(SequenceToken::Create()) {}

  bool PostDelayedTask(const Location& from_here,
                       OnceClosure task,
                       TimeDelta delay) override;
  bool PostNonNestableDelayedTask(const Location& from_here,
                                  OnceClosure task,
                                  TimeDelta delay) override {
    // Pool tasks never nest, so every task is non-nestable already.
    return PostDelayedTask(from_here, std::move(task), delay);
  }
  bool RunsTasksInCurrentSequence() const override {
    return SequenceToken::GetForCurrentThread() == token_;
  }

  const TaskTraits& traits() const { return traits_; }
  bool parallel() const { return parallel_; }
  SequenceToken token() const { return token_; }

  // Returns true when the sequence was idle and must now be scheduled.
  bool Push(PendingTask task) {
    std::lock_guard<std::mutex> hold(lock_);
    queue_.push_back(std::move(task));
    if (scheduled_)
      return false;
    scheduled_ = true;
    return true;
  }
  PendingTask Take() {
    std::lock_guard<std::mutex> hold(lock_);
    DCHECK(!queue_.empty());
    PendingTask task = std::move(queue_.front());
    queue_.pop_front();
    return task;
  }
  // After a task: true when more are queued (the sequence stays scheduled).
  bool DidRunTask() {
    std::lock_guard<std::mutex> hold(lock_);
    if (!queue_.empty())
      return true;
    scheduled_ = false;
    return false;
  }

 private:
  ~PooledSequence() override = default;

  const scoped_refptr<ThreadPoolImpl> pool_;
  const TaskTraits traits_;
  const bool parallel_;
  const SequenceToken token_;
  std::mutex lock_;
  std::deque<PendingTask> queue_;
  bool scheduled_ = false;
};

// What a single-thread runner created after shutdown is: it accepts nothing.
class RefusingTaskRunner : public SingleThreadTaskRunner {
 public:
  bool PostDelayedTask(const Location&, OnceClosure, TimeDelta) override {
    return false;
  }
  bool PostNonNestableDelayedTask(const Location&,
                                  OnceClosure,
                                  TimeDelta) override {
    return false;
  }
  bool RunsTasksInCurrentSequence() const override { return false; }

 private:
  ~RefusingTaskRunner() override = default;
};

class PooledParallelTaskRunner : public TaskRunner {
 public:
  PooledParallelTaskRunner(scoped_refptr<ThreadPoolImpl> pool,
                           const TaskTraits& traits)
      : pool_(std::move(pool)), traits_(traits) {}

  bool PostDelayedTask(const Location& from_here,
                       OnceClosure task,
                       TimeDelta delay) override {
    return MakeRefCounted<PooledSequence>(pool_, traits_, /*parallel=*/true)
        ->PostDelayedTask(from_here, std::move(task), delay);
  }

 private:
  ~PooledParallelTaskRunner() override = default;

  const scoped_refptr<ThreadPoolImpl> pool_;
  const TaskTraits traits_;
};

class ThreadPoolImpl : public RefCountedThreadSafe<ThreadPoolImpl> {
 public:
  explicit ThreadPoolImpl(int workers) {
    groups_[0].name = "Pool";
    groups_[0].max_workers = std::max(workers, 1);
    groups_[1].name = "PoolBlocking";
    groups_[1].max_workers = std::max(workers, ThreadPool::kMinBlockingWorkers);
  }

  bool Post(scoped_refptr<PooledSequence> sequence,
            const Location& from_here,
            OnceClosure task,
            TimeDelta delay) {
    CHECK(task) << "posting a null task from " << from_here.ToString();
    TimeTicks now = TimeTicks::Now();
    if (delay.is_positive()) {
      // Held by the service thread until due, then queued like any other task.
      scoped_refptr<SingleThreadTaskRunner> service_runner = ServiceRunner();
      if (!service_runner)
        return false;
      return service_runner->PostDelayedTask(
          from_here,
          BindOnce(&ThreadPoolImpl::PostDue,
                   scoped_refptr<ThreadPoolImpl>(this), std::move(sequence),
                   from_here, std::move(task), now),
          delay);
    }
    return Queue(std::move(sequence),
                 PendingTask(from_here, std::move(task), now, TimeTicks()));
  }

  scoped_refptr<SingleThreadTaskRunner> CreateSingleThreadTaskRunner() {
    std::lock_guard<std::mutex> hold(lock_);
    if (shutdown_started_)
      return MakeRefCounted<RefusingTaskRunner>();
    auto thread = std::make_unique<Thread>("PoolSingleThread");
    CHECK(thread->Start())
        << "cannot start a thread for a single-thread runner";
    scoped_refptr<SingleThreadTaskRunner> runner = thread->task_runner();
    single_threads_.push_back(std::move(thread));
    return runner;
  }

  bool shutdown_started() {
    std::lock_guard<std::mutex> hold(lock_);
    return shutdown_started_;
  }

  void Shutdown() {
    std::vector<std::unique_ptr<Thread>> single_threads;
    {
      std::lock_guard<std::mutex> hold(lock_);
      if (shutdown_started_)
        return;
      shutdown_started_ = true;
      single_threads.swap(single_threads_);
    }
    // Delayed tasks that are not yet due are dropped with the service thread.
    // (Stopped but kept: its runner refuses what is posted later.)
    Thread* service_thread = nullptr;
    {
      std::lock_guard<std::mutex> hold(service_lock_);
      service_stopped_ = true;
      service_thread = service_thread_.get();
    }
    if (service_thread)
      service_thread->Stop();
    for (auto& thread : single_threads)
      thread->Stop();
    {
      std::lock_guard<std::mutex> hold(lock_);
      exiting_ = true;
      for (Group& group : groups_)
        group.work_available.notify_all();
    }
    // Workers leave once nothing accepted is left; a kBlockShutdown task may
    // still post more kBlockShutdown tasks meanwhile, and may even start a
    // worker, so join until none is left.
    for (;;) {
      std::vector<std::thread> workers;
      {
        std::lock_guard<std::mutex> hold(lock_);
        for (Group& group : groups_) {
          for (auto& worker : group.workers)
            workers.push_back(std::move(worker));
          group.workers.clear();
        }
        if (workers.empty()) {
          joined_ = true;
          break;
        }
      }
      for (auto& worker : workers)
        worker.join();
    }
  }

  bool WaitForIdle(TimeDelta timeout) {
    std::unique_lock<std::mutex> hold(lock_);
    auto idle = [this] { return pending_ == 0; };
    if (timeout.is_max()) {
      idle_.wait(hold, idle);
      return true;
    }
    TimeDelta capped =
        std::clamp(timeout, TimeDelta(), TimeDelta::FromDays(365));
    return idle_.wait_for(
        hold, std::chrono::microseconds(capped.InMicroseconds()), idle);
  }

 private:
  friend class RefCountedThreadSafe<ThreadPoolImpl>;

  struct Group {
    std::string name;
    int max_workers = 1;
    int live = 0;  // started and not yet exited
    int idle = 0;
    std::deque<scoped_refptr<PooledSequence>> queue;
    std::vector<std::thread> workers;
    std::condition_variable work_available;
  };

  ~ThreadPoolImpl() = default;

  Group& GroupFor(const PooledSequence& sequence) {
    return groups_[sequence.traits().may_block() ? 1 : 0];
  }

  void PostDue(scoped_refptr<PooledSequence> sequence,
               const Location& from_here,
               OnceClosure task,
               TimeTicks queue_time) {
    Queue(std::move(sequence),
          PendingTask(from_here, std::move(task), queue_time, TimeTicks()));
  }

  bool Queue(scoped_refptr<PooledSequence> sequence, PendingTask task) {
    Group& group = GroupFor(*sequence);
    // Declared before the lock so a refused task is destroyed after unlocking
    // (its destructor may post again).
    PendingTask refused;
    {
      std::lock_guard<std::mutex> hold(lock_);
      bool blocks_shutdown = sequence->traits().shutdown_behavior() ==
                             TaskShutdownBehavior::kBlockShutdown;
      if (joined_ || (shutdown_started_ && !blocks_shutdown)) {
        refused = std::move(task);
        return false;
      }
      ++pending_;
      // Workers never leave while a task is pending, so from here on one exists
      // to run it.
      if (group.live == 0)
        StartWorkerLocked(group);
    }
    if (sequence->Push(std::move(task)))
      Schedule(std::move(sequence));
    return true;
  }

  void Schedule(scoped_refptr<PooledSequence> sequence) {
    Group& group = GroupFor(*sequence);
    std::lock_guard<std::mutex> hold(lock_);
    group.queue.push_back(std::move(sequence));
    if (group.idle > 0)
      group.work_available.notify_one();
    // A worker stays counted idle from its wake-up until it takes the lock
    // again, so an idle worker may already be promised to an earlier
    // sequence: only as many queued sequences as idle workers have one to run
    // them, and the rest need new workers. (Starting a worker only when none
    // was idle left sequences queued behind running tasks with the group
    // below its size; tasks that wait for each other never ran.)
    if (group.queue.size() > static_cast<size_t>(group.idle) &&
        group.live < group.max_workers && !joined_) {
      StartWorkerLocked(group);
    }
  }

  void StartWorkerLocked(Group& group) {
    ++group.live;
    group.workers.emplace_back(&ThreadPoolImpl::WorkerMain, this, &group);
  }

  void WorkerMain(Group* group) {
    PlatformThread::SetName(group->name);
    for (;;) {
      scoped_refptr<PooledSequence> sequence;
      {
        std::unique_lock<std::mutex> hold(lock_);
        ++group->idle;
        group->work_available.wait(hold, [&] {
          return !group->queue.empty() || (exiting_ && pending_ == 0);
        });
        --group->idle;
        if (group->queue.empty()) {
          --group->live;
          return;
        }
        sequence = std::move(group->queue.front());
        group->queue.pop_front();
      }
      RunOneTask(sequence);
    }
  }

  void RunOneTask(const scoped_refptr<PooledSequence>& sequence) {
    {
      ScopedSetSequenceTokenForCurrentThread scoped_token(sequence->token());
      std::optional<SequencedTaskRunner::CurrentDefaultHandle> current_default;
      if (!sequence->parallel())
        current_default.emplace(sequence);
      std::optional<ScopedAllowBlocking> allow_blocking;
      std::optional<ScopedDisallowBlocking> disallow_blocking;
      if (sequence->traits().may_block()) {
        allow_blocking.emplace();
      } else {
        disallow_blocking.emplace();
      }
      // Declared after the scopes above, so a skipped task (and what it owns)
      // is destroyed while they still hold: inside its sequence.
      PendingTask task = sequence->Take();
      bool skip = shutdown_started_ && sequence->traits().shutdown_behavior() !=
                                           TaskShutdownBehavior::kBlockShutdown;
      if (!skip)
        std::move(task.task).Run();
    }
    if (sequence->DidRunTask())
      Schedule(sequence);
    std::lock_guard<std::mutex> hold(lock_);
    if (--pending_ == 0) {
      idle_.notify_all();
      if (exiting_) {
        for (Group& group : groups_)
          group.work_available.notify_all();
      }
    }
  }

  // The runner of the thread that holds delayed tasks until due, started
  // with the first of them: a process that posts none never starts it.
  // Nothing starts it after shutdown (null then when it never ran).
  scoped_refptr<SingleThreadTaskRunner> ServiceRunner() {
    std::lock_guard<std::mutex> hold(service_lock_);
    if (!service_runner_ && !service_stopped_) {
      service_thread_ = std::make_unique<Thread>("PoolService");
      CHECK(service_thread_->Start())
          << "cannot start the thread pool's service thread";
      service_runner_ = service_thread_->task_runner();
    }
    return service_runner_;
  }

  std::mutex service_lock_;
  std::unique_ptr<Thread> service_thread_;
  scoped_refptr<SingleThreadTaskRunner> service_runner_;
  bool service_stopped_ = false;

  std::mutex lock_;
  Group groups_[2];
  int64_t pending_ = 0;  // accepted immediate tasks not yet run or dropped
  std::condition_variable idle_;
  // Written under `lock_`; read without it between tasks.
  std::atomic<bool> shutdown_started_{false};
  bool exiting_ = false;  // workers may leave once nothing is pending
  bool joined_ = false;   // every worker has left; nothing is accepted any more
  std::vector<std::unique_ptr<Thread>> single_threads_;
};

bool PooledSequence::PostDelayedTask(const Location& from_here,
                                     OnceClosure task,
                                     TimeDelta delay) {
  return pool_->Post(scoped_refptr<PooledSequence>(this), from_here,
                     std::move(task), delay);
}

std::mutex& GlobalLock() {
  static std::mutex* lock = new std::mutex();
  return *lock;
}

// Never destroyed, so late posts during process exit find a shut-down pool, not
// a dangling one.
scoped_refptr<ThreadPoolImpl>& GlobalPool() {
  static auto* pool = new scoped_refptr<ThreadPoolImpl>();
  return *pool;
}

scoped_refptr<ThreadPoolImpl> GetPool() {
  std::lock_guard<std::mutex> hold(GlobalLock());
  CHECK(GlobalPool()) << "the thread pool is used before ThreadPool::Start()";
  return GlobalPool();
}

}  // namespace

void ThreadPool::Start(int workers) {
  std::lock_guard<std::mutex> hold(GlobalLock());
  CHECK(!GlobalPool() || GlobalPool()->shutdown_started())
      << "ThreadPool::Start() twice";
  GlobalPool() = MakeRefCounted<ThreadPoolImpl>(workers);
}

void ThreadPool::Shutdown() {
  GetPool()->Shutdown();
}

bool ThreadPool::IsRunning() {
  std::lock_guard<std::mutex> hold(GlobalLock());
  return GlobalPool() && !GlobalPool()->shutdown_started();
}

bool ThreadPool::PostTask(const Location& from_here,
                          const TaskTraits& traits,
                          OnceClosure task) {
  return PostDelayedTask(from_here, traits, std::move(task), TimeDelta());
}

bool ThreadPool::PostDelayedTask(const Location& from_here,
                                 const TaskTraits& traits,
                                 OnceClosure task,
                                 TimeDelta delay) {
  return CreateTaskRunner(traits)->PostDelayedTask(from_here, std::move(task),
                                                   delay);
}

bool ThreadPool::PostTaskAndReply(const Location& from_here,
                                  const TaskTraits& traits,
                                  OnceClosure task,
                                  OnceClosure reply) {
  return CreateTaskRunner(traits)->PostTaskAndReply(from_here, std::move(task),
                                                    std::move(reply));
}

scoped_refptr<TaskRunner> ThreadPool::CreateTaskRunner(
    const TaskTraits& traits) {
  return MakeRefCounted<PooledParallelTaskRunner>(GetPool(), traits);
}

scoped_refptr<SequencedTaskRunner> ThreadPool::CreateSequencedTaskRunner(
    const TaskTraits& traits) {
  return MakeRefCounted<PooledSequence>(GetPool(), traits, /*parallel=*/false);
}

scoped_refptr<SingleThreadTaskRunner> ThreadPool::CreateSingleThreadTaskRunner(
    const TaskTraits& traits) {
  return GetPool()->CreateSingleThreadTaskRunner();
}

void ThreadPool::FlushForTesting() {
  GetPool()->WaitForIdle(TimeDelta::Max());
}

bool ThreadPool::WaitForIdleForTesting(TimeDelta timeout) {
  return GetPool()->WaitForIdle(timeout);
}

}  // namespace engine

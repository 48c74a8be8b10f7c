// Thread: pthread start-up, the thread's run loop, and stopping.
#include "engine/base/thread.h"

#include <string.h>

#include "engine/base/bind.h"
#include "engine/base/check.h"
#include "engine/base/location.h"
#include "engine/base/logging.h"
#include "engine/base/run_loop.h"
#include "engine/base/single_thread_task_executor.h"
#include "engine/base/waitable_event.h"

namespace engine {

// Runs an executor and a run loop on a pthread, with a handshake at each end. Starting creates the
// thread and blocks until it has published its runner, loop and id under the lock. Stopping posts
// a quit request through that runner and joins. The lock guards what both threads touch, while the
// joinable flag belongs to the owning thread and decides whether there is anything to stop.
Thread::Thread(std::string name) : name_(std::move(name)) {}

Thread::~Thread() {
  Stop();
}

bool Thread::Start() {
  return StartWithOptions(Options());
}

bool Thread::StartWithOptions(const Options& options) {
  CHECK(!joinable_) << "thread " << name_ << " started twice";
  options_ = options;
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  if (options.stack_size)
    pthread_attr_setstacksize(&attributes, options.stack_size);
  // pthread_create returns its error code instead of setting errno, hence strerror(error) below.
  int error = pthread_create(&thread_, &attributes, &Thread::ThreadMain, this);
  pthread_attr_destroy(&attributes);
  if (error) {
    LOG(ERROR) << "cannot start thread " << name_ << ": " << strerror(error);
    return false;
  }
  joinable_ = true;
  std::unique_lock<std::mutex> hold(lock_);
  // The predicate covers a new thread that signals before this wait begins.
  started_.wait(hold, [this] { return running_; });
  return true;
}

void* Thread::ThreadMain(void* self) {
  static_cast<Thread*>(self)->Run();
  return nullptr;
}

void Thread::Run() {
  PlatformThread::SetName(name_);
  {
    SingleThreadTaskExecutor executor(options_.message_pump_type);
    RunLoop run_loop;
    {
      // Published together, so whoever sees `running_` set also finds the runner, loop and id.
      std::lock_guard<std::mutex> hold(lock_);
      task_runner_ = executor.task_runner();
      run_loop_ = &run_loop;
      thread_id_ = PlatformThread::CurrentId();
      running_ = true;
    }
    started_.notify_all();
    // Start() may already have returned by now; tasks posted meanwhile stay queued until the loop
    // runs.
    Init();
    run_loop.Run();
    CleanUp();
    // Declared last in this scope, so it unlocks before the executor is destroyed. Destructors of
    // leftover tasks can then call task_runner() without deadlock.
    std::lock_guard<std::mutex> hold(lock_);
    run_loop_ = nullptr;
  }
  // The executor is gone: what was left in its queues has been destroyed on
  // this thread.
}

void Thread::Stop() {
  if (!joinable_)
    return;
  scoped_refptr<SingleThreadTaskRunner> runner;
  RunLoop* run_loop;
  {
    std::lock_guard<std::mutex> hold(lock_);
    runner = task_runner_;
    run_loop = run_loop_;
  }
  // Joining itself would never finish.
  CHECK(!runner->BelongsToCurrentThread())
      << "thread " << name_ << " cannot stop itself";
  // The loop lives until this task has run, so the plain pointer is safe.
  runner->PostTask(
      FROM_HERE,
      BindOnce([](RunLoop* loop) { loop->QuitWhenIdle(); }, run_loop));
  pthread_join(thread_, nullptr);
  joinable_ = false;
  std::lock_guard<std::mutex> hold(lock_);
  // Must be cleared, or a later Start() would skip its wait and could expose the old runner.
  running_ = false;
}

bool Thread::IsRunning() const {
  std::lock_guard<std::mutex> hold(lock_);
  return running_;
}

bool Thread::WaitUntilThreadStarted() const {
  return IsRunning();
}

void Thread::FlushForTesting() {
  scoped_refptr<SingleThreadTaskRunner> runner = task_runner();
  if (!runner)
    return;
  WaitableEvent done;
  // The signal queues behind tasks posted earlier; delayed ones not yet due are not waited for.
  // Calling this on the thread itself would block for ever.
  if (!runner->PostTask(FROM_HERE,
                        BindOnce(&WaitableEvent::Signal, Unretained(&done))))
    return;
  done.Wait();
}

scoped_refptr<SingleThreadTaskRunner> Thread::task_runner() const {
  std::lock_guard<std::mutex> hold(lock_);
  return task_runner_;
}

// Stop() does not reset the id, so the last thread's id remains readable.
PlatformThreadId Thread::GetThreadId() const {
  std::lock_guard<std::mutex> hold(lock_);
  return thread_id_;
}

}  // namespace engine

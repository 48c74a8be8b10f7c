// Thread: an OS thread that runs a SingleThreadTaskExecutor and a RunLoop until
// stopped.
//
//   Thread io_thread("IO");
//   io_thread.StartWithOptions({.message_pump_type = MessagePumpType::kIO});
//   io_thread.task_runner()->PostTask(FROM_HERE, ...);
//
// Stop() (also run by the destructor) lets the thread finish: every task that
// is ready when the stop request reaches it runs, and so do ready tasks those
// post; then the loop ends and delayed tasks not yet due are destroyed, without
// running, on the thread. After that the task runner refuses posts (PostTask
// returns false).
//
// Threading: Start, Stop and the destructor are called from one owning thread
// (never from the thread itself). task_runner() and the thread id may be read
// from any thread after Start().
#ifndef ENGINE_BASE_THREAD_H_
#define ENGINE_BASE_THREAD_H_

#include <pthread.h>

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>

#include "engine/base/message_pump_type.h"
#include "engine/base/platform_thread.h"
#include "engine/base/ref_counted.h"
#include "engine/base/single_thread_task_runner.h"

namespace engine {

class RunLoop;

class Thread {
 public:
  struct Options {
    MessagePumpType message_pump_type = MessagePumpType::kDefault;
    // Bytes; 0 takes the system default.
    size_t stack_size = 0;
  };

  explicit Thread(std::string name);
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;
  virtual ~Thread();

  // Start the thread and wait until its task runner exists. False (with a
  // logged reason) when the OS refuses a new thread. Starting a running thread
  // is a programming error. A stopped thread may be started again; it gets a
  // new task runner.
  bool Start();
  bool StartWithOptions(const Options& options);

  // See the file comment. Does nothing when not running.
  void Stop();

  bool IsRunning() const;
  // Start() already waits for the thread, so this only reports whether it is
  // running.
  bool WaitUntilThreadStarted() const;

  // Waits until every task posted to the thread before this call has run.
  void FlushForTesting();

  // Null before the first Start(). After Stop() it is the old runner, which
  // refuses posts.
  scoped_refptr<SingleThreadTaskRunner> task_runner() const;
  const std::string& thread_name() const { return name_; }
  PlatformThreadId GetThreadId() const;

 protected:
  // Run on the thread, before the first task and after the last one. A
  // subclass that overrides them must call Stop() in its own destructor, so
  // the thread never calls into a half-destroyed object.
  virtual void Init() {}
  virtual void CleanUp() {}

 private:
  static void* ThreadMain(void* self);
  void Run();

  const std::string name_;
  Options options_;
  pthread_t thread_{};
  bool joinable_ = false;  // owning thread only

  mutable std::mutex lock_;
  std::condition_variable started_;
  bool running_ = false;
  scoped_refptr<SingleThreadTaskRunner> task_runner_;
  RunLoop* run_loop_ = nullptr;
  PlatformThreadId thread_id_ = kInvalidThreadId;
};

}  // namespace engine

#endif  // ENGINE_BASE_THREAD_H_

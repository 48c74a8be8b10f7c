// ChildExitWatcher: tells its owner when a child process has ended, by watching
// the child's pidfd on the IO thread. It does not reap: the owner keeps the
// ChildProcess and reads the status with TryWait() when told, so terminating
// through the handle stays possible.
//
// Threading: created and destroyed on a thread with a task runner; the callback
// runs there. Destroying the watcher stops the watch (a callback not yet run is
// dropped).
#ifndef ENGINE_PROCESS_CHILD_EXIT_WATCHER_H_
#define ENGINE_PROCESS_CHILD_EXIT_WATCHER_H_

#include <memory>

#include "engine/base/callback.h"
#include "engine/base/ref_counted.h"
#include "engine/base/single_thread_task_runner.h"
#include "engine/process/child_process.h"

namespace engine {

class ChildExitWatcher {
 public:
  // `io_task_runner` is a thread with an IO message pump. False from Start()
  // when the pidfd cannot be watched.
  ChildExitWatcher(const ChildProcess& process,
                   scoped_refptr<SingleThreadTaskRunner> io_task_runner);
  ChildExitWatcher(const ChildExitWatcher&) = delete;
  ChildExitWatcher& operator=(const ChildExitWatcher&) = delete;
  ~ChildExitWatcher();

  bool Start(OnceClosure on_exit);

 private:
  class IoPart;

  scoped_refptr<SingleThreadTaskRunner> io_task_runner_;
  ScopedFd pidfd_;  // a duplicate; handed to the IO part by Start()
  scoped_refptr<IoPart> io_part_;
};

}  // namespace engine

#endif  // ENGINE_PROCESS_CHILD_EXIT_WATCHER_H_

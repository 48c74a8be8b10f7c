// Named threads: the process's UI and IO threads by role, for code that must
// post to (or check it is on) one of them without being handed its runner.
//
// The owner of a thread registers the thread's runner for its role at start-up
// and unregisters it before the thread stops (ScopedThreadRole does both).
// Registering a role twice is a programming error (CHECK). Lookups are
// thread-safe; a role with no thread registered gives a null runner and
// CurrentlyOnRole() false.
#ifndef ENGINE_BASE_NAMED_THREADS_H_
#define ENGINE_BASE_NAMED_THREADS_H_

#include "engine/base/ref_counted.h"
#include "engine/base/single_thread_task_runner.h"

namespace engine {

enum class ThreadRole {
  kUI,  // the main thread: scripts, windows, every script-facing object
  kIO,  // sockets, IPC channels, child-process watchers
};

void RegisterTaskRunnerForRole(ThreadRole role,
                               scoped_refptr<SingleThreadTaskRunner> runner);
void UnregisterTaskRunnerForRole(ThreadRole role);
scoped_refptr<SingleThreadTaskRunner> GetTaskRunnerForRole(ThreadRole role);
bool CurrentlyOnRole(ThreadRole role);
const char* ThreadRoleName(ThreadRole role);

// Registers `runner` for `role` for its lifetime.
class ScopedThreadRole {
 public:
  ScopedThreadRole(ThreadRole role,
                   scoped_refptr<SingleThreadTaskRunner> runner);
  ScopedThreadRole(const ScopedThreadRole&) = delete;
  ScopedThreadRole& operator=(const ScopedThreadRole&) = delete;
  ~ScopedThreadRole();

 private:
  const ThreadRole role_;
};

}  // namespace engine

#endif  // ENGINE_BASE_NAMED_THREADS_H_

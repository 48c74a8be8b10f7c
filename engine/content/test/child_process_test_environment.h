// ChildProcessTestEnvironment: the main-process threads a test of real
// children needs: the test's thread as UI (with an IO pump), an IO thread for
// the channels and exit watches, and the pool. Children still running when it
// is destroyed get the main process's shutdown (Shutdown, then SIGKILL after
// the deadline); the GPU host, the GPU state registry and the test settings
// of ContentTestApi are reset.
//
// Create it first in a fixture. Threading: the test's thread.
#ifndef ENGINE_CONTENT_TEST_CHILD_PROCESS_TEST_ENVIRONMENT_H_
#define ENGINE_CONTENT_TEST_CHILD_PROCESS_TEST_ENVIRONMENT_H_

#include <memory>

#include "engine/base/run_loop.h"
#include "engine/base/test/task_environment.h"
#include "engine/base/time.h"

namespace engine {
class ScopedThreadRole;
class Thread;
}  // namespace engine

namespace engine::test {

// How long one wait in these tests may take before it fails the test.
inline constexpr TimeDelta kChildTestDeadline = TimeDelta::FromSeconds(60);

class ChildProcessTestEnvironment {
 public:
  ChildProcessTestEnvironment();
  ChildProcessTestEnvironment(const ChildProcessTestEnvironment&) = delete;
  ChildProcessTestEnvironment& operator=(const ChildProcessTestEnvironment&) =
      delete;
  ~ChildProcessTestEnvironment();

 private:
  TaskEnvironment task_environment_{TaskEnvironment::MainThreadType::kIO};
  std::unique_ptr<ScopedThreadRole> ui_role_;
  std::unique_ptr<Thread> io_thread_;
  std::unique_ptr<ScopedThreadRole> io_role_;
};

// Runs `loop` until it quits; false (the caller fails the test) at the
// deadline.
[[nodiscard]] bool WaitFor(RunLoop& loop,
                           TimeDelta deadline = kChildTestDeadline);

}  // namespace engine::test

#endif  // ENGINE_CONTENT_TEST_CHILD_PROCESS_TEST_ENVIRONMENT_H_

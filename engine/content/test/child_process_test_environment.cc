// Threads for tests of real children.
#include "engine/content/test/child_process_test_environment.h"

#include "engine/base/check.h"
#include "engine/base/message_pump_type.h"
#include "engine/base/named_threads.h"
#include "engine/base/test/run_loop_deadline.h"
#include "engine/base/thread.h"
#include "engine/content/browser/browser_child_process_host.h"
#include "engine/content/browser/content_test_api.h"
#include "engine/content/browser/gpu_process_host.h"
#include "engine/content/browser/gpu_state_registry.h"

namespace engine::test {

// Builds and takes down the threads that tests with real child processes run on. The test's own
// thread takes the UI role first, then a separate IO thread is started and given the IO role. The
// destructor shuts the children down while both threads still run, then undoes the setup in
// reverse.
ChildProcessTestEnvironment::ChildProcessTestEnvironment() {
  ui_role_ = std::make_unique<ScopedThreadRole>(
      ThreadRole::kUI, task_environment_.GetMainThreadTaskRunner());
  io_thread_ = std::make_unique<Thread>("IO");
  CHECK(
      io_thread_->StartWithOptions({.message_pump_type = MessagePumpType::kIO}))
      << "the test's IO thread did not start";
  io_role_ = std::make_unique<ScopedThreadRole>(ThreadRole::kIO,
                                                io_thread_->task_runner());
}

ChildProcessTestEnvironment::~ChildProcessTestEnvironment() {
  GpuProcessHost::Get()->Reset();
  // Runs while the IO thread is still up, since the children's channels and exit watches live
  // there.
  BrowserChildProcessHost::ShutDownAll(kChildTestDeadline);
  GpuStateRegistry::DestroyForTesting();
  ContentTestApi::SetChildTestControl(false);
  ContentTestApi::SetExecFailure(false);
  ContentTestApi::SetGpuSysfsRoot(std::string());
  ContentTestApi::SetDisconnectGrace(std::nullopt);
  // Answers posted by the shutdown above are dropped with the environment.
  io_role_.reset();
  // Stopped only after its role is gone, because the role was made with this thread's task runner.
  io_thread_->Stop();
  io_thread_.reset();
  ui_role_.reset();
}

bool WaitFor(RunLoop& loop, TimeDelta deadline) {
  return RunLoopUntilQuitOrDeadline(loop, deadline);
}

}  // namespace engine::test

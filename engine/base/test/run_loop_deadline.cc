// Waiting on a run loop in tests without waiting for ever.
#include "engine/base/test/run_loop_deadline.h"

#include <memory>

#include "engine/base/bind.h"
#include "engine/base/location.h"
#include "engine/base/single_thread_task_runner.h"

namespace engine::test {

bool RunLoopUntilQuitOrDeadline(RunLoop& loop, TimeDelta deadline) {
  // Shared with the deadline's task, which may outlive this wait.
  enum class State { kWaiting, kQuit, kTimedOut };
  auto state = std::make_shared<State>(State::kWaiting);
  SingleThreadTaskRunner::GetCurrentDefault()->PostDelayedTask(
      FROM_HERE,
      BindOnce(
          [](std::shared_ptr<State> state, RepeatingClosure quit) {
            if (*state != State::kWaiting)
              return;
            *state = State::kTimedOut;
            quit.Run();
          },
          state, loop.QuitClosure()),
      deadline);
  loop.Run();
  if (*state == State::kTimedOut)
    return false;
  *state = State::kQuit;
  return true;
}

}  // namespace engine::test

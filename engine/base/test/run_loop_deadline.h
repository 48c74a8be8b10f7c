// Waiting on a run loop in tests without waiting for ever.
#ifndef ENGINE_BASE_TEST_RUN_LOOP_DEADLINE_H_
#define ENGINE_BASE_TEST_RUN_LOOP_DEADLINE_H_

#include "engine/base/run_loop.h"
#include "engine/base/time.h"

namespace engine::test {

// Runs `loop` on the current thread until it quits or `deadline` has passed,
// when it is quit from a delayed task. Returns whether the loop quit by itself;
// the caller reports the failure in its own words. A deadline task that runs
// after this returns (in a later loop) does nothing.
[[nodiscard]] bool RunLoopUntilQuitOrDeadline(RunLoop& loop,
                                              TimeDelta deadline);

}  // namespace engine::test

#endif  // ENGINE_BASE_TEST_RUN_LOOP_DEADLINE_H_

// The two process-wide marks the script environment sets when its microtask
// runner is created and when it is about to be destroyed. Both set means the
// environment is shutting down: weak wrappers then leave their native objects
// to the at-exit cleanup.
#ifndef ENGINE_BINDING_MICROTASK_RUNNER_MARKS_H_
#define ENGINE_BINDING_MICROTASK_RUNNER_MARKS_H_

namespace engine {

// Set by the script environment; any thread may read them.
void MarkMicrotaskRunnerCreated();
void MarkMicrotaskRunnerDestroyed();

bool IsMicrotaskRunnerCreated();
bool IsMicrotaskRunnerDestroyed();

// True once both marks are set: the microtask runner existed and is going away.
bool IsScriptShutdownUnderway();

// Clears both marks, for tests that play several environment lifetimes in one
// process.
void ResetMicrotaskRunnerMarksForTesting();

}  // namespace engine

#endif  // ENGINE_BINDING_MICROTASK_RUNNER_MARKS_H_

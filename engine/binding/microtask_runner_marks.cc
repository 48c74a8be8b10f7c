// Storage of the microtask runner's process-wide marks.
#include "engine/binding/microtask_runner_marks.h"

#include <atomic>

namespace engine {

namespace {

// Keeps two independent atomic flags that are raised by one thread and read by others without a
// lock. Shutdown needs both, so the destroyed mark alone reads as false.
std::atomic<bool> g_runner_created{false};
std::atomic<bool> g_runner_destroyed{false};

}  // namespace

// The release store pairs with the acquire load, so a reader that sees the mark also sees earlier
// writes.
void MarkMicrotaskRunnerCreated() {
  g_runner_created.store(true, std::memory_order_release);
}

void MarkMicrotaskRunnerDestroyed() {
  g_runner_destroyed.store(true, std::memory_order_release);
}

bool IsMicrotaskRunnerCreated() {
  return g_runner_created.load(std::memory_order_acquire);
}

bool IsMicrotaskRunnerDestroyed() {
  return g_runner_destroyed.load(std::memory_order_acquire);
}

bool IsScriptShutdownUnderway() {
  return IsMicrotaskRunnerCreated() && IsMicrotaskRunnerDestroyed();
}

void ResetMicrotaskRunnerMarksForTesting() {
  g_runner_created.store(false, std::memory_order_release);
  g_runner_destroyed.store(false, std::memory_order_release);
}

}  // namespace engine

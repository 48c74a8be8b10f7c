// The stack of at-exit managers and the running of their callbacks.
#include "engine/base/at_exit.h"

#include <mutex>

#include "engine/base/check.h"
#include "engine/base/no_destructor.h"

namespace engine {
namespace {

// Keeps a stack of managers linked through next_manager_; the top one receives new tasks, appended
// to its list and popped from the back, which gives last-in, first-out order. One process-wide
// mutex guards both the stack and the lists, and NoDestructor keeps it usable while statics are
// being destroyed.
std::mutex& AtExitLock() {
  static NoDestructor<std::mutex> lock;
  return *lock;
}

// The manager callbacks are registered with; guarded by AtExitLock().
AtExitManager* g_top_manager = nullptr;

// Packs a function and its argument into a callable without arguments, so that plain callbacks
// take the same route as other tasks.
class CallbackTask {
 public:
  CallbackTask(AtExitManager::AtExitCallbackType func, void* param)
      : func_(func), param_(param) {}
  void operator()() && { func_(param_); }

 private:
  AtExitManager::AtExitCallbackType func_;
  void* param_;
};

}  // namespace

AtExitManager::AtExitManager() : AtExitManager(false) {}

AtExitManager::AtExitManager(bool shadow) {
  std::lock_guard<std::mutex> guard(AtExitLock());
  next_manager_ = g_top_manager;
  CHECK(shadow || !g_top_manager)
      << "a second AtExitManager; tests use ShadowingAtExitManager";
  g_top_manager = this;
}

AtExitManager::~AtExitManager() {
  {
    std::lock_guard<std::mutex> guard(AtExitLock());
    CHECK(g_top_manager == this) << "AtExitManagers destroyed out of order";
  }
  // Runs outside the guarded blocks because it takes the same non-recursive mutex. This manager is
  // still on top, so tasks registered by its callbacks land here and run too.
  ProcessCallbacksNow();
  std::lock_guard<std::mutex> guard(AtExitLock());
  g_top_manager = next_manager_;
}

bool AtExitManager::RegisterCallback(AtExitCallbackType func, void* param) {
  CHECK(func);
  return RegisterTask(CallbackTask(func, param));
}

bool AtExitManager::RegisterPendingTask(std::unique_ptr<PendingTask> task) {
  std::lock_guard<std::mutex> guard(AtExitLock());
  if (!g_top_manager)
    return false;
  g_top_manager->tasks_.push_back(std::move(task));
  return true;
}

void AtExitManager::CheckTaskIsNotNull(bool not_null) {
  CHECK(not_null) << "null task registered with the AtExitManager";
}

void AtExitManager::ProcessCallbacksNow() {
  for (;;) {
    std::unique_ptr<PendingTask> task;
    {
      std::lock_guard<std::mutex> guard(AtExitLock());
      if (!g_top_manager || g_top_manager->tasks_.empty())
        return;
      // The task leaves the list before it runs, so a nested registration or pass cannot meet it
      // again.
      task = std::move(g_top_manager->tasks_.back());
      g_top_manager->tasks_.pop_back();
    }
    task->Run();
  }
}

}  // namespace engine

// AtExitManager: callbacks run when the manager that is current at registration
// goes away, most recently registered first. The process entry keeps one on its
// stack for the whole run; tests stack ShadowingAtExitManager on top to get a
// private scope.
#ifndef ENGINE_BASE_AT_EXIT_H_
#define ENGINE_BASE_AT_EXIT_H_

#include <memory>
#include <utility>
#include <vector>

namespace engine {

// Thread-safe: callbacks may be registered from any thread. They run on the
// thread that destroys the manager (or calls ProcessCallbacksNow), one at a
// time, without any lock held, so a callback may itself register more
// callbacks; those run in the same pass, first.
class AtExitManager {
 public:
  using AtExitCallbackType = void (*)(void*);

  // The first manager of the process. Creating a second one while one exists is
  // a programming error; tests use ShadowingAtExitManager.
  AtExitManager();
  AtExitManager(const AtExitManager&) = delete;
  AtExitManager& operator=(const AtExitManager&) = delete;
  // Runs the callbacks. Managers must be destroyed in the reverse order of
  // creation.
  ~AtExitManager();

  // Adds |func|(|param|) to the current manager. Returns false, and runs
  // nothing later, when there is no manager (the caller's object then lives
  // until the process ends).
  static bool RegisterCallback(AtExitCallbackType func, void* param);

  // Adds a one-shot task: a OnceClosure, or anything else callable with no
  // arguments. Same result as RegisterCallback. A null callback is a
  // programming error.
  template <typename Task>
  static bool RegisterTask(Task task) {
    if constexpr (requires(const Task& t) { t.is_null(); }) {
      CheckTaskIsNotNull(!task.is_null());
    }
    return RegisterPendingTask(
        std::make_unique<TaskModel<Task>>(std::move(task)));
  }

  // Runs the current manager's callbacks now, LIFO. The manager stays in place.
  static void ProcessCallbacksNow();

 protected:
  // |shadow| lets the manager stack on top of an existing one.
  explicit AtExitManager(bool shadow);

 private:
  class PendingTask {
   public:
    virtual ~PendingTask() = default;
    virtual void Run() = 0;
  };
  template <typename Task>
  class TaskModel final : public PendingTask {
   public:
    explicit TaskModel(Task task) : task_(std::move(task)) {}
    void Run() override {
      if constexpr (requires(Task & t) { std::move(t).Run(); }) {
        std::move(task_).Run();
      } else {
        std::move(task_)();
      }
    }

   private:
    Task task_;
  };

  static bool RegisterPendingTask(std::unique_ptr<PendingTask> task);
  static void CheckTaskIsNotNull(bool not_null);

  // Guarded by the process-wide at-exit lock.
  std::vector<std::unique_ptr<PendingTask>> tasks_;
  AtExitManager* next_manager_ = nullptr;
};

// For tests: a manager that stacks on the current one, so that what a test
// registers runs when the test's manager goes away.
class ShadowingAtExitManager : public AtExitManager {
 public:
  ShadowingAtExitManager() : AtExitManager(true) {}
};

}  // namespace engine

#endif  // ENGINE_BASE_AT_EXIT_H_

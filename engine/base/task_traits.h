// TaskTraits: what the thread pool needs to know about a task: whether it may
// block, and what happens to it at shutdown. Written as a braced list:
// {MayBlock()}, {MayBlock(), TaskShutdownBehavior::kBlockShutdown}, or {} for
// the defaults.
#ifndef ENGINE_BASE_TASK_TRAITS_H_
#define ENGINE_BASE_TASK_TRAITS_H_

namespace engine {

// The task may block (file or network I/O, waiting). Such tasks run on workers
// of their own so they cannot starve the others, and may call blocking
// functions.
struct MayBlock {};

enum class TaskShutdownBehavior {
  // Dropped if it has not started when ThreadPool::Shutdown() begins (the
  // default).
  kSkipOnShutdown,
  // Runs even if shutdown has begun; Shutdown() waits for it. For work whose
  // loss loses data,
  // such as writing a file the user's settings live in.
  kBlockShutdown,
};

class TaskTraits {
 public:
  constexpr TaskTraits() = default;
  constexpr TaskTraits(MayBlock) : may_block_(true) {}
  constexpr TaskTraits(TaskShutdownBehavior behavior)
      : shutdown_behavior_(behavior) {}
  constexpr TaskTraits(MayBlock, TaskShutdownBehavior behavior)
      : may_block_(true), shutdown_behavior_(behavior) {}
  constexpr TaskTraits(TaskShutdownBehavior behavior, MayBlock)
      : may_block_(true), shutdown_behavior_(behavior) {}

  constexpr bool may_block() const { return may_block_; }
  constexpr TaskShutdownBehavior shutdown_behavior() const {
    return shutdown_behavior_;
  }

 private:
  bool may_block_ = false;
  TaskShutdownBehavior shutdown_behavior_ =
      TaskShutdownBehavior::kSkipOnShutdown;
};

}  // namespace engine

#endif  // ENGINE_BASE_TASK_TRAITS_H_

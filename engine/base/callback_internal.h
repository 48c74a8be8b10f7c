// Internals of OnceCallback and RepeatingCallback: the reference-counted state
// a callback holds (the functor and its bound arguments). Use callback.h and
// bind.h instead.
#ifndef ENGINE_BASE_CALLBACK_INTERNAL_H_
#define ENGINE_BASE_CALLBACK_INTERNAL_H_

#include <atomic>

namespace engine::internal {

// The count is atomic because a RepeatingCallback may be copied onto other
// threads.
class BindStateBase {
 public:
  BindStateBase(const BindStateBase&) = delete;
  BindStateBase& operator=(const BindStateBase&) = delete;

  void AddRef() const { ref_count_.fetch_add(1, std::memory_order_relaxed); }
  void Release() const {
    if (ref_count_.fetch_sub(1, std::memory_order_acq_rel) == 1)
      delete this;
  }
  bool HasOneRef() const {
    return ref_count_.load(std::memory_order_acquire) == 1;
  }

  // True when running would do nothing because a weak receiver is gone. Only
  // meaningful on the receiver's sequence.
  virtual bool IsCancelled() const { return false; }

 protected:
  BindStateBase() = default;
  virtual ~BindStateBase() = default;

 private:
  mutable std::atomic<int> ref_count_{0};
};

// The typed entry point. Arguments arrive as Args&&: an rvalue for by-value
// parameters, the declared reference otherwise.
template <typename R, typename... Args>
class CallbackInvoker : public BindStateBase {
 public:
  virtual R Run(Args&&... args) = 0;
};

}  // namespace engine::internal

#endif  // ENGINE_BASE_CALLBACK_INTERNAL_H_

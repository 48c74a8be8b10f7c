// OnceCallback<R(Args...)> and RepeatingCallback<R(Args...)>: type-erased
// functions with bound arguments, made by BindOnce / BindRepeating (bind.h).
//
// A OnceCallback is move-only and runs at most once: std::move(cb).Run(args...)
// consumes it, and its bound arguments are moved into the call. A
// RepeatingCallback is copyable and may run any number of times; copies share
// the bound state. A RepeatingCallback converts to a OnceCallback. Running a
// null callback is a programming error (CHECK).
//
// Threading: a callback object is not synchronised; hand it from thread to
// thread by moving it (posting a task does that). Its shared state is reference
// counted atomically, so copies of one RepeatingCallback may live on different
// threads.
#ifndef ENGINE_BASE_CALLBACK_H_
#define ENGINE_BASE_CALLBACK_H_

#include <utility>

#include "engine/base/callback_internal.h"
#include "engine/base/check.h"
#include "engine/base/ref_counted.h"

namespace engine {

template <typename Signature>
class OnceCallback;
template <typename Signature>
class RepeatingCallback;

using OnceClosure = OnceCallback<void()>;
using RepeatingClosure = RepeatingCallback<void()>;

template <typename R, typename... Args>
class OnceCallback<R(Args...)> {
 public:
  using RunType = R(Args...);
  using ResultType = R;

  constexpr OnceCallback() = default;
  constexpr OnceCallback(std::nullptr_t) {}
  explicit OnceCallback(
      scoped_refptr<internal::CallbackInvoker<R, Args...>> state)
      : state_(std::move(state)) {}
  OnceCallback(OnceCallback&&) noexcept = default;
  OnceCallback& operator=(OnceCallback&&) noexcept = default;
  OnceCallback(const OnceCallback&) = delete;
  OnceCallback& operator=(const OnceCallback&) = delete;
  // A repeating callback can be run once through a OnceCallback; the state
  // stays shared.
  OnceCallback(RepeatingCallback<R(Args...)> other)
      : state_(std::move(other.state_)) {}
  OnceCallback& operator=(RepeatingCallback<R(Args...)> other) {
    state_ = std::move(other.state_);
    return *this;
  }

  bool is_null() const { return !state_; }
  explicit operator bool() const { return !!state_; }
  // Destroys the bound state (and what it owns) now.
  void Reset() { state_ = nullptr; }
  // True when the callback is null or its weak receiver is gone. Call it on the
  // receiver's sequence.
  bool IsCancelled() const { return !state_ || state_->IsCancelled(); }

  R Run(Args... args) && {
    CHECK(state_) << "Run() on a null OnceCallback";
    // Move the state out first so the callback is null while (and after) it
    // runs.
    scoped_refptr<internal::CallbackInvoker<R, Args...>> state =
        std::move(state_);
    return state->Run(std::forward<Args>(args)...);
  }
  template <typename... Unused>
  R Run(Unused&&...) & {
    static_assert(
        sizeof...(Unused) < 0,
        "OnceCallback::Run() consumes the callback: std::move(callback).Run()");
  }

 private:
  scoped_refptr<internal::CallbackInvoker<R, Args...>> state_;
};

template <typename R, typename... Args>
class RepeatingCallback<R(Args...)> {
 public:
  using RunType = R(Args...);
  using ResultType = R;

  constexpr RepeatingCallback() = default;
  constexpr RepeatingCallback(std::nullptr_t) {}
  explicit RepeatingCallback(
      scoped_refptr<internal::CallbackInvoker<R, Args...>> state)
      : state_(std::move(state)) {}
  RepeatingCallback(const RepeatingCallback&) = default;
  RepeatingCallback& operator=(const RepeatingCallback&) = default;
  RepeatingCallback(RepeatingCallback&&) noexcept = default;
  RepeatingCallback& operator=(RepeatingCallback&&) noexcept = default;

  bool is_null() const { return !state_; }
  explicit operator bool() const { return !!state_; }
  void Reset() { state_ = nullptr; }
  bool IsCancelled() const { return !state_ || state_->IsCancelled(); }

  // Copies share state, so two callbacks compare equal when one was copied from
  // the other.
  bool operator==(const RepeatingCallback& other) const {
    return state_ == other.state_;
  }

  R Run(Args... args) const {
    CHECK(state_) << "Run() on a null RepeatingCallback";
    // Keeps the state alive even if the callback resets or reassigns itself
    // while running.
    scoped_refptr<internal::CallbackInvoker<R, Args...>> state = state_;
    return state->Run(std::forward<Args>(args)...);
  }

 private:
  friend class OnceCallback<R(Args...)>;
  scoped_refptr<internal::CallbackInvoker<R, Args...>> state_;
};

}  // namespace engine

#endif  // ENGINE_BASE_CALLBACK_H_

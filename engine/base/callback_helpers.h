// Small callback tools: DoNothing() (a callback of any void signature that
// ignores its arguments) and SplitOnceCallback() (two callbacks of which the
// first to run runs the original).
#ifndef ENGINE_BASE_CALLBACK_HELPERS_H_
#define ENGINE_BASE_CALLBACK_HELPERS_H_

#include <mutex>
#include <utility>

#include "engine/base/bind.h"
#include "engine/base/callback.h"
#include "engine/base/ref_counted.h"

namespace engine {

namespace internal {

class DoNothingCallback {
 public:
  template <typename... Args>
  operator OnceCallback<void(Args...)>() const {
    return BindOnce([](Args...) {});
  }
  template <typename... Args>
  operator RepeatingCallback<void(Args...)>() const {
    return BindRepeating([](Args...) {});
  }
};

template <typename... Args>
class SplitCallbackHolder
    : public RefCountedThreadSafe<SplitCallbackHolder<Args...>> {
 public:
  explicit SplitCallbackHolder(OnceCallback<void(Args...)> callback)
      : callback_(std::move(callback)) {}

  void Run(Args... args) {
    OnceCallback<void(Args...)> callback;
    {
      std::lock_guard<std::mutex> hold(lock_);
      callback = std::move(callback_);
    }
    if (callback)
      std::move(callback).Run(std::forward<Args>(args)...);
  }

 private:
  friend class RefCountedThreadSafe<SplitCallbackHolder<Args...>>;
  ~SplitCallbackHolder() = default;

  std::mutex lock_;
  OnceCallback<void(Args...)> callback_;
};

}  // namespace internal

// Converts to a OnceCallback or RepeatingCallback of any signature returning
// void.
inline internal::DoNothingCallback DoNothing() {
  return {};
}

// Returns two callbacks that share `callback`. Whichever runs first runs it;
// running the other one afterwards does nothing. The two may be run on
// different threads. A null `callback` gives two null callbacks.
template <typename... Args>
std::pair<OnceCallback<void(Args...)>, OnceCallback<void(Args...)>>
SplitOnceCallback(OnceCallback<void(Args...)> callback) {
  if (!callback)
    return {};
  auto holder = MakeRefCounted<internal::SplitCallbackHolder<Args...>>(
      std::move(callback));
  return {BindOnce(&internal::SplitCallbackHolder<Args...>::Run, holder),
          BindOnce(&internal::SplitCallbackHolder<Args...>::Run, holder)};
}

}  // namespace engine

#endif  // ENGINE_BASE_CALLBACK_HELPERS_H_

// Callback lists: a list of callbacks run together by Notify(), each added with
// a subscription that removes it when destroyed.
//
//   CallbackListSubscription subscription_ =
//       list.Add(BindRepeating(&Window::OnThemeChanged, Unretained(this)));
//
// RepeatingCallbackList runs every callback on each Notify(). OnceCallbackList
// runs each callback at most once and then forgets it. During Notify(), a
// callback added is not run by that Notify(); a callback removed before its
// turn is not run; the list may even be destroyed by a callback (Notify() then
// stops). Notify() may nest.
//
// Threading: bound to one sequence (DCHECK). Subscriptions must be destroyed on
// it too.
#ifndef ENGINE_BASE_CALLBACK_LIST_H_
#define ENGINE_BASE_CALLBACK_LIST_H_

#include <cstdint>
#include <map>
#include <type_traits>
#include <utility>

#include "engine/base/bind.h"
#include "engine/base/callback.h"
#include "engine/base/callback_list_subscription.h"
#include "engine/base/check.h"
#include "engine/base/sequence_checker.h"
#include "engine/base/weak_ptr.h"

namespace engine {

namespace internal {

template <typename CallbackType>
class CallbackListBase {
 public:
  CallbackListBase() = default;
  CallbackListBase(const CallbackListBase&) = delete;
  CallbackListBase& operator=(const CallbackListBase&) = delete;

  [[nodiscard]] CallbackListSubscription Add(CallbackType callback) {
    DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_checker_);
    CHECK(callback) << "adding a null callback";
    uint64_t id = next_id_++;
    callbacks_.emplace(id, std::move(callback));
    return CallbackListSubscription(
        BindOnce(&CallbackListBase::Remove, weak_factory_.GetWeakPtr(), id));
  }

  bool empty() const {
    DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_checker_);
    return callbacks_.empty();
  }

 protected:
  ~CallbackListBase() = default;

  // Runs `run(callback)` for every callback that existed when the walk began,
  // in the order they were added. `take` says whether each is removed before it
  // runs (once lists).
  template <typename RunFunction>
  void Walk(bool take, RunFunction run) {
    DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_checker_);
    WeakPtr<CallbackListBase> alive = weak_factory_.GetWeakPtr();
    const uint64_t end = next_id_;
    auto it = callbacks_.begin();
    while (it != callbacks_.end() && it->first < end) {
      uint64_t id = it->first;
      // Run a copy (or the taken callback): the entry may be removed while it
      // runs.
      CallbackType callback = take ? std::move(it->second) : Copy(it->second);
      if (take)
        callbacks_.erase(it);
      run(std::move(callback));
      if (!alive)
        return;  // a callback destroyed the list
      it = callbacks_.upper_bound(id);
    }
  }

 private:
  static CallbackType Copy(CallbackType& callback) {
    if constexpr (std::is_copy_constructible_v<CallbackType>) {
      return callback;
    } else {
      NOTREACHED();
      return CallbackType();
    }
  }

  void Remove(uint64_t id) { callbacks_.erase(id); }

  std::map<uint64_t, CallbackType> callbacks_;
  uint64_t next_id_ = 0;
  SequenceChecker sequence_checker_;
  WeakPtrFactory<CallbackListBase> weak_factory_{this};
};

}  // namespace internal

template <typename Signature>
class RepeatingCallbackList;
template <typename Signature>
class OnceCallbackList;

template <typename... Args>
class RepeatingCallbackList<void(Args...)>
    : public internal::CallbackListBase<RepeatingCallback<void(Args...)>> {
 public:
  // Every callback gets its own copy of the arguments' values.
  void Notify(Args... args) {
    this->Walk(false, [&](RepeatingCallback<void(Args...)> callback) {
      callback.Run(args...);
    });
  }
};

template <typename... Args>
class OnceCallbackList<void(Args...)>
    : public internal::CallbackListBase<OnceCallback<void(Args...)>> {
 public:
  void Notify(Args... args) {
    this->Walk(true, [&](OnceCallback<void(Args...)> callback) {
      std::move(callback).Run(args...);
    });
  }
};

}  // namespace engine

#endif  // ENGINE_BASE_CALLBACK_LIST_H_

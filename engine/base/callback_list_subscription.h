// CallbackListSubscription: returned by a callback list's Add(); destroying it
// removes the callback. It may outlive the list (then destroying it does
// nothing). Move-only.
#ifndef ENGINE_BASE_CALLBACK_LIST_SUBSCRIPTION_H_
#define ENGINE_BASE_CALLBACK_LIST_SUBSCRIPTION_H_

#include <utility>

#include "engine/base/callback.h"

namespace engine {

class CallbackListSubscription {
 public:
  CallbackListSubscription() = default;
  explicit CallbackListSubscription(OnceClosure remove)
      : remove_(std::move(remove)) {}
  CallbackListSubscription(CallbackListSubscription&&) noexcept = default;
  CallbackListSubscription& operator=(
      CallbackListSubscription&& other) noexcept {
    if (this != &other) {
      Reset();
      remove_ = std::move(other.remove_);
    }
    return *this;
  }
  ~CallbackListSubscription() { Reset(); }

  // Removes the callback now.
  void Reset() {
    if (remove_)
      std::move(remove_).Run();
  }
  explicit operator bool() const { return !remove_.is_null(); }

 private:
  OnceClosure remove_;
};

}  // namespace engine

#endif  // ENGINE_BASE_CALLBACK_LIST_SUBSCRIPTION_H_

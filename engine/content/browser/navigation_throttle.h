// NavigationThrottle: a check a navigation passes at its start, at each
// redirect, at its response and when it fails. Each may let the navigation
// go on, hold it while it decides, or stop it.
#ifndef ENGINE_CONTENT_BROWSER_NAVIGATION_THROTTLE_H_
#define ENGINE_CONTENT_BROWSER_NAVIGATION_THROTTLE_H_

#include <cstdint>
#include <string_view>

#include "engine/net/net_errors.h"

namespace engine {

class NavigationHandle;
class NavigationThrottleRunner;

// Owned by the navigation's NavigationThrottleRunner, so it dies with the
// navigation; a task that means to resume it later binds a weak reference to
// it. UI thread.
class NavigationThrottle {
 public:
  // clang-format off
  enum ThrottleAction : int32_t {
    kProceed = 0,          // Go on to the next throttle, then the next stage.
    kDefer = 1,            // Hold until Resume() or CancelDeferredNavigation().
    kCancel = 2,           // Stop; the navigation fails with the net error.
    kCancelAndIgnore = 3,  // Stop quietly: no failure shown, no error page.
    kBlock = 4,            // Refuse the request; its error page commits.
    kMaxValue = kBlock,
  };
  // clang-format on

  // An action with the net error the navigation ends with; proceed and defer
  // carry 0.
  class ThrottleCheckResult {
   public:
    // The action with its usual error: kCancel and kCancelAndIgnore end
    // with ERR_ABORTED, kBlock with ERR_BLOCKED_BY_CLIENT.
    // Implicit, so a check can answer `return kProceed;`.
    ThrottleCheckResult(ThrottleAction action);
    // A stopping action with its own (negative) error; a non-negative error
    // takes the action's usual one.
    ThrottleCheckResult(ThrottleAction action, int net_error);

    ThrottleAction action() const { return action_; }
    int net_error() const { return net_error_; }
    bool StopsNavigation() const {
      return action_ != kProceed && action_ != kDefer;
    }
    bool operator==(const ThrottleCheckResult&) const = default;

   private:
    ThrottleAction action_;
    int net_error_;
  };

  // `handle` (not owned) outlives the throttle.
  explicit NavigationThrottle(NavigationHandle* handle);
  NavigationThrottle(const NavigationThrottle&) = delete;
  NavigationThrottle& operator=(const NavigationThrottle&) = delete;
  virtual ~NavigationThrottle();

  // The checks, one per stage; each answers proceed unless overridden.
  // A check may end the navigation (destroying this throttle) before it
  // returns; the runner then reads nothing more.
  virtual ThrottleCheckResult OnRequestStart();
  virtual ThrottleCheckResult OnRequestRedirect();
  virtual ThrottleCheckResult OnResponseStart();
  virtual ThrottleCheckResult OnRequestFailed();

  // Names the throttle in the decision log.
  virtual std::string_view NameForLogs() const = 0;

  NavigationHandle* navigation_handle() const { return handle_; }

 protected:
  // After a kDefer: the runner goes on with the next throttle. Ignored when
  // this throttle is not the one holding the navigation (it never deferred,
  // it was already resumed or cancelled, or it is not in a runner).
  void Resume();
  // After a kDefer: stops the navigation with `result`, which must be a
  // stopping action. Ignored as Resume() is.
  void CancelDeferredNavigation(ThrottleCheckResult result);

 private:
  friend class NavigationThrottleRunner;

  NavigationHandle* const handle_;
  // Set while a runner owns the throttle.
  NavigationThrottleRunner* runner_ = nullptr;
};

}  // namespace engine

#endif  // ENGINE_CONTENT_BROWSER_NAVIGATION_THROTTLE_H_

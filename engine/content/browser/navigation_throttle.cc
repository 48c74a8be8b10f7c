// NavigationThrottle: the default checks proceed; Resume and cancel go to the
// runner holding the throttle.
#include "engine/content/browser/navigation_throttle.h"

#include "engine/base/check.h"
#include "engine/content/browser/navigation_throttle_runner.h"

namespace engine {

namespace {

// Supplies a throttle's default answers and passes its late ones on. A check result pairs an
// action with a net error, and both constructors fall back on the one mapping here, which gives
// proceed and defer kNetOk. Resuming and cancelling act only through the runner pointer, which the
// runner sets when it takes the throttle and clears in its destructor.
int UsualNetError(NavigationThrottle::ThrottleAction action) {
  switch (action) {
    case NavigationThrottle::kProceed:
    case NavigationThrottle::kDefer:
      return kNetOk;
    case NavigationThrottle::kCancel:
    case NavigationThrottle::kCancelAndIgnore:
      return kNetErrorAborted;
    case NavigationThrottle::kBlock:
      return kNetErrorBlockedByClient;
  }
  NOTREACHED();
}

}  // namespace

NavigationThrottle::ThrottleCheckResult::ThrottleCheckResult(
    ThrottleAction action)
    : action_(action), net_error_(UsualNetError(action)) {}

// StopsNavigation() reads action_, which is already set here because the class declares it before
// net_error_. A kCancel with -7 keeps -7, while a kProceed with -7 gets kNetOk.
NavigationThrottle::ThrottleCheckResult::ThrottleCheckResult(
    ThrottleAction action,
    int net_error)
    : action_(action),
      net_error_(StopsNavigation() && net_error < 0 ? net_error
                                                    : UsualNetError(action)) {}

NavigationThrottle::NavigationThrottle(NavigationHandle* handle)
    : handle_(handle) {}

NavigationThrottle::~NavigationThrottle() = default;

NavigationThrottle::ThrottleCheckResult NavigationThrottle::OnRequestStart() {
  return kProceed;
}

NavigationThrottle::ThrottleCheckResult
NavigationThrottle::OnRequestRedirect() {
  return kProceed;
}

NavigationThrottle::ThrottleCheckResult NavigationThrottle::OnResponseStart() {
  return kProceed;
}

NavigationThrottle::ThrottleCheckResult NavigationThrottle::OnRequestFailed() {
  return kProceed;
}

void NavigationThrottle::Resume() {
  if (runner_)
    runner_->ResumeFromThrottle(this);
}

void NavigationThrottle::CancelDeferredNavigation(ThrottleCheckResult result) {
  // Comes before the runner_ test, so a proceed or defer result fails the check even when no
  // runner owns the throttle.
  CHECK(result.StopsNavigation())
      << "CancelDeferredNavigation needs a stopping action, not "
      << result.action();
  if (runner_)
    runner_->CancelFromThrottle(this, result);
}

}  // namespace engine

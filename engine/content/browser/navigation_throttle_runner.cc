// NavigationThrottleRunner: asks the throttles in order, holds on a deferral,
// and reads nothing of itself once a call it made may have ended the
// navigation.
#include "engine/content/browser/navigation_throttle_runner.h"

#include <utility>

#include "engine/base/check.h"
#include "engine/base/logging.h"

namespace engine {

namespace {

// Drives a navigation's throttles through one stage at a time and tells the delegate how the stage
// ended. Starting a stage sets the current stage and goes back to the first throttle, then a loop
// asks them until one defers or stops. A resume re-enters that loop just past the deferring
// throttle, while a cancel completes the stage directly. The current stage stays set until
// completion, which is what refuses new throttles and overlapping stages in between.
NavigationThrottle::ThrottleCheckResult RunCheck(
    NavigationThrottle* throttle,
    NavigationThrottleRunner::Stage stage) {
  switch (stage) {
    case NavigationThrottleRunner::Stage::kRequestStart:
      return throttle->OnRequestStart();
    case NavigationThrottleRunner::Stage::kRequestRedirect:
      return throttle->OnRequestRedirect();
    case NavigationThrottleRunner::Stage::kResponseStart:
      return throttle->OnResponseStart();
    case NavigationThrottleRunner::Stage::kRequestFailed:
      return throttle->OnRequestFailed();
  }
  NOTREACHED();
}

}  // namespace

NavigationThrottleRunner::NavigationThrottleRunner(Delegate* delegate,
                                                   int64_t navigation_id)
    : delegate_(delegate), navigation_id_(navigation_id) {
  CHECK(delegate_);
}

// The body runs before throttles_ is destroyed, so the throttles are still alive here and their
// own destructors already see a null runner_.
NavigationThrottleRunner::~NavigationThrottleRunner() {
  // A throttle destroyed after the runner must not reach it.
  for (auto& throttle : throttles_)
    throttle->runner_ = nullptr;
}

const char* NavigationThrottleRunner::StageName(Stage stage) {
  switch (stage) {
    case Stage::kRequestStart:
      return "request-start";
    case Stage::kRequestRedirect:
      return "request-redirect";
    case Stage::kResponseStart:
      return "response-start";
    case Stage::kRequestFailed:
      return "request-failed";
  }
  NOTREACHED();
}

void NavigationThrottleRunner::AddThrottle(
    std::unique_ptr<NavigationThrottle> throttle) {
  // Tested before the null check, so even a null throttle is refused while a stage runs or waits.
  CHECK(!current_stage_) << "throttles are added between stages";
  if (!throttle)
    return;
  CHECK(!throttle->runner_) << "a throttle belongs to one runner";
  throttle->runner_ = this;
  throttles_.push_back(std::move(throttle));
}

void NavigationThrottleRunner::ProcessStage(Stage stage) {
  CHECK(!current_stage_) << "stage " << StageName(stage) << " started while "
                         << StageName(*current_stage_) << " is not over";
  current_stage_ = stage;
  next_throttle_ = 0;
  RunThrottles();
}

void NavigationThrottleRunner::RunThrottles() {
  // Held on the stack, so after a check returns the loop can learn whether the runner still exists
  // without reading a member of it.
  WeakPtr<NavigationThrottleRunner> alive = weak_factory_.GetWeakPtr();
  while (next_throttle_ < throttles_.size()) {
    NavigationThrottle* throttle = throttles_[next_throttle_].get();
    // Read before the check: the check may destroy the throttle.
    std::string name(throttle->NameForLogs());
    ThrottleCheckResult result = RunCheck(throttle, *current_stage_);
    if (!alive)
      return;
    LogDecision(std::move(name), result, /*resolves_deferral=*/false);
    if (result.action() == NavigationThrottle::kDefer) {
      // Set only after the check has returned, so a Resume() made inside the check is ignored and
      // the kDefer still holds the stage. next_throttle_ keeps pointing at this throttle until it
      // resumes.
      deferring_throttle_ = throttle;
      return;
    }
    if (result.StopsNavigation()) {
      CompleteStage(result);
      return;
    }
    ++next_throttle_;
  }
  // Also reached with no throttles, or when the last one resumes: with two throttles
  // next_throttle_ goes from 1 to 2 and the loop is not entered again.
  CompleteStage(NavigationThrottle::kProceed);
}

void NavigationThrottleRunner::ResumeFromThrottle(
    NavigationThrottle* throttle) {
  if (throttle != deferring_throttle_) {
    LOG(WARNING) << "navigation " << navigation_id_ << ": resume from "
                 << throttle->NameForLogs()
                 << ", which is not holding it, ignored";
    return;
  }
  // Cleared before the loop goes on, because a later throttle may defer in its turn and set it
  // again.
  deferring_throttle_ = nullptr;
  LogDecision(std::string(throttle->NameForLogs()),
              NavigationThrottle::kProceed,
              /*resolves_deferral=*/true);
  ++next_throttle_;
  RunThrottles();
}

void NavigationThrottleRunner::CancelFromThrottle(NavigationThrottle* throttle,
                                                  ThrottleCheckResult result) {
  if (throttle != deferring_throttle_) {
    LOG(WARNING) << "navigation " << navigation_id_ << ": cancel from "
                 << throttle->NameForLogs()
                 << ", which is not holding it, ignored";
    return;
  }
  deferring_throttle_ = nullptr;
  LogDecision(std::string(throttle->NameForLogs()), result,
              /*resolves_deferral=*/true);
  CompleteStage(result);
}

void NavigationThrottleRunner::LogDecision(std::string name,
                                           ThrottleCheckResult result,
                                           bool resolves_deferral) {
  // Reads current_stage_, so a decision has to be logged before CompleteStage() resets it.
  decisions_.push_back(Decision{navigation_id_, *current_stage_,
                                std::move(name), result.action(),
                                result.net_error(), resolves_deferral});
}

void NavigationThrottleRunner::CompleteStage(ThrottleCheckResult result) {
  // The stage is copied out and the state reset before the delegate is called. The delegate may
  // then start the next stage from inside the call, or destroy the runner; a reset placed after
  // the call would wipe the new stage or write to a destroyed object.
  Stage stage = *current_stage_;
  current_stage_.reset();
  next_throttle_ = 0;
  delegate_->OnThrottleChecksComplete(stage, result);
}

}  // namespace engine

// NavigationThrottleRunner: runs one navigation's throttles, in the order they
// were added, at each stage of the navigation, and tells the navigation how
// the stage ended.
#ifndef ENGINE_CONTENT_BROWSER_NAVIGATION_THROTTLE_RUNNER_H_
#define ENGINE_CONTENT_BROWSER_NAVIGATION_THROTTLE_RUNNER_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/base/weak_ptr.h"
#include "engine/content/browser/navigation_throttle.h"

namespace engine {

// Owned by its navigation, which is its delegate. At a stage every throttle is
// asked in turn until one does not proceed: a stopping answer ends the stage
// at once (later throttles are not asked), a kDefer holds it until that
// throttle resumes or cancels. The delegate hears once per stage, after the
// last throttle proceeded or one stopped it.
//
// The navigation may end (destroying the runner and its throttles) inside any
// call the runner makes: a throttle's check, or the delegate's completion.
// The runner touches nothing of itself afterwards. UI thread.
class NavigationThrottleRunner {
 public:
  using ThrottleCheckResult = NavigationThrottle::ThrottleCheckResult;

  enum class Stage : int32_t {
    kRequestStart = 0,
    kRequestRedirect = 1,
    kResponseStart = 2,
    kRequestFailed = 3,
    kMaxValue = kRequestFailed,
  };

  // One line of the decision log.
  struct Decision {
    int64_t navigation_id = 0;
    Stage stage = Stage::kRequestStart;
    std::string throttle_name;
    NavigationThrottle::ThrottleAction action = NavigationThrottle::kProceed;
    int net_error = 0;
    // The answer ended an earlier kDefer (Resume gives kProceed).
    bool resolves_deferral = false;

    bool operator==(const Decision&) const = default;
  };

  class Delegate {
   public:
    virtual ~Delegate() = default;
    // `stage` is over: `result` is kProceed when every throttle let it
    // through, else the stopping answer. May destroy the runner.
    virtual void OnThrottleChecksComplete(Stage stage,
                                          ThrottleCheckResult result) = 0;
  };

  // `delegate` (not owned) outlives the runner.
  NavigationThrottleRunner(Delegate* delegate, int64_t navigation_id);
  NavigationThrottleRunner(const NavigationThrottleRunner&) = delete;
  NavigationThrottleRunner& operator=(const NavigationThrottleRunner&) = delete;
  ~NavigationThrottleRunner();

  // Appended after the ones added before; a null throttle is skipped. Not
  // while a stage runs or waits.
  void AddThrottle(std::unique_ptr<NavigationThrottle> throttle);

  // Runs `stage`. Starting one while another runs or waits on a deferral is
  // a programming error.
  void ProcessStage(Stage stage);

  // The stage being run or held, if any.
  std::optional<Stage> current_stage() const { return current_stage_; }
  bool is_deferred() const { return deferring_throttle_ != nullptr; }
  NavigationThrottle* deferring_throttle() const { return deferring_throttle_; }
  size_t throttle_count() const { return throttles_.size(); }

  // Every answer so far, in order: each check's answer, then the Resume or
  // CancelDeferredNavigation that ended a deferral.
  const std::vector<Decision>& decisions() const { return decisions_; }

  static const char* StageName(Stage stage);

 private:
  friend class NavigationThrottle;

  void ResumeFromThrottle(NavigationThrottle* throttle);
  void CancelFromThrottle(NavigationThrottle* throttle,
                          ThrottleCheckResult result);
  // Asks the throttles from `next_throttle_` on.
  void RunThrottles();
  void LogDecision(std::string name,
                   ThrottleCheckResult result,
                   bool resolves_deferral);
  // Ends the stage and tells the delegate; may destroy this.
  void CompleteStage(ThrottleCheckResult result);

  Delegate* const delegate_;
  const int64_t navigation_id_;
  std::vector<std::unique_ptr<NavigationThrottle>> throttles_;
  std::optional<Stage> current_stage_;
  size_t next_throttle_ = 0;
  NavigationThrottle* deferring_throttle_ = nullptr;
  std::vector<Decision> decisions_;
  WeakPtrFactory<NavigationThrottleRunner> weak_factory_{this};
};

}  // namespace engine

#endif  // ENGINE_CONTENT_BROWSER_NAVIGATION_THROTTLE_RUNNER_H_

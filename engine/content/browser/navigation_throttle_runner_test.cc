// Throttles run in order at each stage; a deferral holds the stage until the
// deferring throttle resumes or cancels; a navigation ended inside any call
// leaves nothing to touch.
#include "engine/content/browser/navigation_throttle_runner.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/base/weak_ptr.h"
#include "engine/content/test/test_navigation_handle.h"
#include "gtest/gtest.h"

namespace engine {
namespace {

using Action = NavigationThrottle::ThrottleAction;
using Result = NavigationThrottle::ThrottleCheckResult;
using Stage = NavigationThrottleRunner::Stage;
using Decision = NavigationThrottleRunner::Decision;

// Checks the runner by scripting throttles and comparing what was asked, logged and completed. The
// fixture acts as the delegate and owns the runner, so resetting its pointer ends the navigation
// and destroys the throttles with it. Throttles write each question to a list in the fixture,
// which therefore outlasts them and can be read after the runner is gone. Several tests repeat
// their scenario for the four stages, building a new runner each round.
constexpr Stage kAllStages[] = {Stage::kRequestStart, Stage::kRequestRedirect,
                                Stage::kResponseStart, Stage::kRequestFailed};

// Answers what the test scripted for each stage (proceed otherwise) and
// records which stages it was asked at.
class ScriptedThrottle : public NavigationThrottle {
 public:
  ScriptedThrottle(NavigationHandle* handle,
                   std::string name,
                   std::vector<std::string>* asked)
      : NavigationThrottle(handle), name_(std::move(name)), asked_(asked) {}

  // ThrottleCheckResult has no default constructor, so operator[] would not compile on this map;
  // insert_or_assign also lets a later script replace an earlier one.
  void Answer(Stage stage, Result result) {
    answers_.insert_or_assign(stage, result);
  }
  // Runs inside the check of `stage`, before it answers.
  void DuringCheck(Stage stage, std::function<void()> action) {
    during_check_[stage] = std::move(action);
  }

  // Resume() and CancelDeferredNavigation() are protected in the base class, so these forwarders
  // let a test play the part of the throttle's own later work.
  void CallResume() { Resume(); }
  void CallCancel(Result result) { CancelDeferredNavigation(result); }
  WeakPtr<ScriptedThrottle> GetWeakPtr() { return weak_factory_.GetWeakPtr(); }

  Result OnRequestStart() override { return Check(Stage::kRequestStart); }
  Result OnRequestRedirect() override { return Check(Stage::kRequestRedirect); }
  Result OnResponseStart() override { return Check(Stage::kResponseStart); }
  Result OnRequestFailed() override { return Check(Stage::kRequestFailed); }
  std::string_view NameForLogs() const override { return name_; }

 private:
  // The answer is copied into a local before the scripted action runs. Once action() returns, this
  // throttle may be destroyed, so nothing but that local may be read.
  Result Check(Stage stage) {
    asked_->push_back(name_ + "@" + NavigationThrottleRunner::StageName(stage));
    Result answer = NavigationThrottle::kProceed;
    if (auto it = answers_.find(stage); it != answers_.end())
      answer = it->second;
    if (auto it = during_check_.find(stage); it != during_check_.end()) {
      // A copy: the action may destroy this throttle and its map.
      std::function<void()> action = it->second;
      action();
    }
    return answer;
  }

  const std::string name_;
  // Not owned; points at the fixture's list, which keeps the record when the throttle dies in the
  // middle of a check.
  std::vector<std::string>* const asked_;
  std::map<Stage, Result> answers_;
  std::map<Stage, std::function<void()>> during_check_;
  // Declared last, so it is destroyed first and weak pointers to the throttle go null before its
  // other members are torn down.
  WeakPtrFactory<ScriptedThrottle> weak_factory_{this};
};

// Plays the navigation: owns the runner and records each completed stage.
class RunnerTest : public ::testing::Test,
                   public NavigationThrottleRunner::Delegate {
 protected:
  struct Completion {
    Stage stage;
    Result result;
  };

  // The navigation id 7 is what the expected Decision entries below begin with.
  RunnerTest()
      : handle_(CanonicalUrl("https://example.test/")),
        runner_(std::make_unique<NavigationThrottleRunner>(this, 7)) {}

  // The runner takes ownership; the returned pointer is for scripting and is valid only until
  // runner_ is reset or replaced.
  ScriptedThrottle* AddThrottle(const std::string& name) {
    auto throttle = std::make_unique<ScriptedThrottle>(&handle_, name, &asked_);
    ScriptedThrottle* raw = throttle.get();
    runner_->AddThrottle(std::move(throttle));
    return raw;
  }

  void OnThrottleChecksComplete(Stage stage, Result result) override {
    // Recorded before the hook runs, because the hook may start another stage whose completion
    // lands here in a nested call. The list then stays in the order in which the stages ended.
    completions_.push_back({stage, result});
    if (on_complete_)
      on_complete_(stage);
  }

  // Declared before runner_, so it outlives the throttles that hold a pointer to it when the
  // fixture is destroyed.
  test::TestNavigationHandle handle_;
  std::unique_ptr<NavigationThrottleRunner> runner_;
  std::vector<std::string> asked_;
  std::vector<Completion> completions_;
  std::function<void(Stage)> on_complete_;
};

// Each row gives a result and the action and error it must hold. The last three rows take the
// fallback: kCancel with 5 yields kNetErrorAborted, and kProceed with kNetErrorFailed yields 0.
TEST(NavigationThrottleCheckResultTest, StoppingActionsCarryTheirNetError) {
  struct Case {
    Result result;
    Action action;
    int net_error;
  };
  // clang-format off
  const Case kCases[] = {
      {Result(NavigationThrottle::kProceed), NavigationThrottle::kProceed, 0},
      {Result(NavigationThrottle::kDefer), NavigationThrottle::kDefer, 0},
      {Result(NavigationThrottle::kCancel), NavigationThrottle::kCancel, kNetErrorAborted},
      {Result(NavigationThrottle::kCancelAndIgnore), NavigationThrottle::kCancelAndIgnore, kNetErrorAborted},
      {Result(NavigationThrottle::kBlock), NavigationThrottle::kBlock, kNetErrorBlockedByClient},
      {Result(NavigationThrottle::kCancel, kNetErrorNameNotResolved), NavigationThrottle::kCancel, kNetErrorNameNotResolved},
      {Result(NavigationThrottle::kBlock, kNetErrorAccessDenied), NavigationThrottle::kBlock, kNetErrorAccessDenied},
      // A success code cannot stop a navigation; a proceed carries no error.
      {Result(NavigationThrottle::kCancel, 0), NavigationThrottle::kCancel, kNetErrorAborted},
      {Result(NavigationThrottle::kCancel, 5), NavigationThrottle::kCancel, kNetErrorAborted},
      {Result(NavigationThrottle::kProceed, kNetErrorFailed), NavigationThrottle::kProceed, 0},
  };
  // clang-format on
  for (const Case& c : kCases) {
    EXPECT_EQ(c.result.action(), c.action);
    EXPECT_EQ(c.result.net_error(), c.net_error) << "action " << c.action;
  }
  // Pins the numeric values, so that reordering the enum does not pass unnoticed.
  EXPECT_EQ(NavigationThrottle::kProceed, 0);
  EXPECT_EQ(NavigationThrottle::kCancel, 2);
}

// Two throttles over four stages give eight questions and eight decisions, but only four
// completions, one for each stage.
TEST_F(RunnerTest, EveryThrottleProceedsInOrderAtEveryStage) {
  AddThrottle("first");
  AddThrottle("second");
  for (Stage stage : kAllStages)
    runner_->ProcessStage(stage);

  EXPECT_EQ(asked_, (std::vector<std::string>{
                        "first@request-start", "second@request-start",
                        "first@request-redirect", "second@request-redirect",
                        "first@response-start", "second@response-start",
                        "first@request-failed", "second@request-failed"}));
  ASSERT_EQ(completions_.size(), 4u);
  for (size_t i = 0; i < completions_.size(); ++i) {
    EXPECT_EQ(completions_[i].stage, kAllStages[i]);
    EXPECT_EQ(completions_[i].result, Result(NavigationThrottle::kProceed));
  }
  ASSERT_EQ(runner_->decisions().size(), 8u);
  // Each stage logs two decisions, so entries 2 and 3 belong to the redirect stage and index 3 is
  // the second throttle's answer.
  EXPECT_EQ(runner_->decisions()[3],
            (Decision{7, Stage::kRequestRedirect, "second",
                      NavigationThrottle::kProceed, 0, false}));
  EXPECT_FALSE(runner_->current_stage());
}

TEST_F(RunnerTest, NoThrottlesCompletesAtOnce) {
  // The null throttle is skipped, so the list stays empty, the loop body is not entered and the
  // stage completes with kProceed and no logged decision.
  runner_->AddThrottle(nullptr);
  runner_->ProcessStage(Stage::kResponseStart);
  ASSERT_EQ(completions_.size(), 1u);
  EXPECT_EQ(completions_[0].result, Result(NavigationThrottle::kProceed));
  EXPECT_TRUE(runner_->decisions().empty());
  EXPECT_EQ(runner_->throttle_count(), 0u);
}

// A stopping answer ends the stage at the throttle giving it, at any stage.
TEST_F(RunnerTest, StoppingAnswerEndsTheStageAtEveryStage) {
  // The second entry carries an error of its own, which shows that the runner passes the result on
  // unchanged instead of rebuilding it from the action.
  const Result kStops[] = {
      Result(NavigationThrottle::kCancel),
      Result(NavigationThrottle::kCancel, kNetErrorAccessDenied),
      Result(NavigationThrottle::kCancelAndIgnore),
      Result(NavigationThrottle::kBlock),
  };
  for (Stage stage : kAllStages) {
    for (const Result& stop : kStops) {
      SCOPED_TRACE(std::string(NavigationThrottleRunner::StageName(stage)) +
                   " action " + std::to_string(stop.action()));
      // A new runner for each of the sixteen rounds, since throttles cannot be taken out again and
      // the decision log only grows.
      runner_ = std::make_unique<NavigationThrottleRunner>(this, 7);
      asked_.clear();
      completions_.clear();
      AddThrottle("first");
      AddThrottle("stopper")->Answer(stage, stop);
      AddThrottle("never");

      runner_->ProcessStage(stage);

      // The throttle named "never" must be absent: the stage ends at the stopper, before
      // next_throttle_ reaches index 2.
      EXPECT_EQ(asked_, (std::vector<std::string>{
                            std::string("first@") +
                                NavigationThrottleRunner::StageName(stage),
                            std::string("stopper@") +
                                NavigationThrottleRunner::StageName(stage)}));
      ASSERT_EQ(completions_.size(), 1u);
      EXPECT_EQ(completions_[0].stage, stage);
      EXPECT_EQ(completions_[0].result, stop);
      // One kProceed from the first throttle and the stopping answer. The latter has
      // resolves_deferral false, because it came straight from a check.
      ASSERT_EQ(runner_->decisions().size(), 2u);
      EXPECT_EQ(runner_->decisions()[1],
                (Decision{7, stage, "stopper", stop.action(), stop.net_error(),
                          false}));
    }
  }
}

// A deferral holds the stage; Resume goes on with the next throttle and
// CancelDeferredNavigation ends the stage with its answer.
TEST_F(RunnerTest, DeferThenResumeOrCancelAtEveryStage) {
  // cancel_with doubles as the expected result. In the resume row it is kProceed, which is both
  // what a resume logs and how the stage then ends.
  struct Case {
    const char* name;
    bool resume;
    Result cancel_with;
  };
  const Case kCases[] = {
      {"resume", true, NavigationThrottle::kProceed},
      {"cancel", false, Result(NavigationThrottle::kCancel)},
      {"cancel with error", false,
       Result(NavigationThrottle::kCancel, kNetErrorTimedOut)},
      {"cancel and ignore", false,
       Result(NavigationThrottle::kCancelAndIgnore)},
      {"block", false, Result(NavigationThrottle::kBlock)},
  };
  for (Stage stage : kAllStages) {
    for (const Case& c : kCases) {
      SCOPED_TRACE(std::string(NavigationThrottleRunner::StageName(stage)) +
                   " " + c.name);
      runner_ = std::make_unique<NavigationThrottleRunner>(this, 7);
      asked_.clear();
      completions_.clear();
      ScriptedThrottle* deferrer = AddThrottle("deferrer");
      deferrer->Answer(stage, NavigationThrottle::kDefer);
      AddThrottle("after");

      runner_->ProcessStage(stage);
      // ProcessStage() has returned although the stage is not over: the delegate has heard nothing
      // and current_stage() still names the held stage.
      EXPECT_TRUE(completions_.empty());
      EXPECT_TRUE(runner_->is_deferred());
      EXPECT_EQ(runner_->deferring_throttle(), deferrer);
      EXPECT_EQ(runner_->current_stage(), stage);
      EXPECT_EQ(asked_.size(), 1u);

      if (c.resume)
        deferrer->CallResume();
      else
        deferrer->CallCancel(c.cancel_with);

      EXPECT_FALSE(runner_->is_deferred());
      EXPECT_FALSE(runner_->current_stage());
      ASSERT_EQ(completions_.size(), 1u);
      EXPECT_EQ(completions_[0].stage, stage);
      EXPECT_EQ(completions_[0].result, c.cancel_with);
      // The throttle after the deferring one is asked only on resume.
      EXPECT_EQ(asked_.size(), c.resume ? 2u : 1u);
      // A cancel leaves exactly two entries, while a resume adds a third from the throttle after
      // the deferring one, hence at least two.
      ASSERT_GE(runner_->decisions().size(), 2u);
      EXPECT_EQ(runner_->decisions()[0].action, NavigationThrottle::kDefer);
      // The resolving entry names the throttle that deferred and has resolves_deferral true,
      // unlike the kDefer entry before it.
      EXPECT_EQ(runner_->decisions()[1],
                (Decision{7, stage, "deferrer", c.cancel_with.action(),
                          c.cancel_with.net_error(), true}));
    }
  }
}

TEST_F(RunnerTest, ResumeOrCancelFromAThrottleNotHoldingTheStageIsIgnored) {
  ScriptedThrottle* first = AddThrottle("first");
  ScriptedThrottle* second = AddThrottle("second");
  second->Answer(Stage::kRequestStart, NavigationThrottle::kDefer);

  // Before anything is deferred.
  first->CallResume();
  EXPECT_TRUE(completions_.empty());

  runner_->ProcessStage(Stage::kRequestStart);
  // The first throttle has already answered kProceed and the second holds the stage, so neither
  // call from the first may release or stop it.
  first->CallResume();
  first->CallCancel(NavigationThrottle::kCancel);
  EXPECT_TRUE(completions_.empty());
  EXPECT_TRUE(runner_->is_deferred());

  second->CallResume();
  ASSERT_EQ(completions_.size(), 1u);
  // A second resume, or a cancel after it, changes nothing.
  second->CallResume();
  second->CallCancel(NavigationThrottle::kCancel);
  EXPECT_EQ(completions_.size(), 1u);
  // The three are the first throttle's kProceed, the second's kDefer and the kProceed from its
  // resume. The ignored calls return before logging, so they leave no entry.
  EXPECT_EQ(runner_->decisions().size(), 3u);

  // The next stage runs normally.
  runner_->ProcessStage(Stage::kResponseStart);
  // Completes at once, since the second throttle is scripted to defer only at the request start.
  EXPECT_EQ(completions_.size(), 2u);
}

// Two deferrals in one stage: each holds it in turn.
TEST_F(RunnerTest, SuccessiveDeferralsHoldInTurn) {
  ScriptedThrottle* first = AddThrottle("first");
  ScriptedThrottle* second = AddThrottle("second");
  first->Answer(Stage::kRequestRedirect, NavigationThrottle::kDefer);
  second->Answer(Stage::kRequestRedirect, NavigationThrottle::kDefer);

  runner_->ProcessStage(Stage::kRequestRedirect);
  EXPECT_EQ(runner_->deferring_throttle(), first);
  // The resume continues the loop at index 1, where the second throttle defers, so the holder has
  // already changed when this call returns.
  first->CallResume();
  EXPECT_EQ(runner_->deferring_throttle(), second);
  EXPECT_TRUE(completions_.empty());
  // Moves next_throttle_ to 2, the end of the list, so the stage completes with kProceed inside
  // this call.
  second->CallResume();
  ASSERT_EQ(completions_.size(), 1u);
  EXPECT_EQ(completions_[0].result, Result(NavigationThrottle::kProceed));
}

// A throttle whose check ends the navigation: the runner and every throttle
// are gone when the check returns, and nothing reads them (the sanitizer
// build catches a use after free here).
TEST_F(RunnerTest, ThrottleThatEndsTheNavigationInItsCheck) {
  for (Stage stage : kAllStages) {
    // The three answers stand for the three ways the loop could go on after a check: next
    // throttle, hold or stop. None may be taken once the runner is gone.
    for (Action answer :
         {NavigationThrottle::kProceed, NavigationThrottle::kDefer,
          NavigationThrottle::kCancel}) {
      SCOPED_TRACE(std::string(NavigationThrottleRunner::StageName(stage)) +
                   " answering " + std::to_string(answer));
      runner_ = std::make_unique<NavigationThrottleRunner>(this, 7);
      asked_.clear();
      completions_.clear();
      ScriptedThrottle* ender = AddThrottle("ender");
      AddThrottle("after");
      WeakPtr<ScriptedThrottle> ender_alive = ender->GetWeakPtr();
      ender->Answer(stage, answer);
      // Destroys the runner while RunThrottles() and this throttle's own check are still on the
      // stack, as a check that ends its navigation would.
      ender->DuringCheck(stage, [this] { runner_.reset(); });

      // Keep a pointer the test can use to call in; the object is gone after.
      NavigationThrottleRunner* runner = runner_.get();
      runner->ProcessStage(stage);

      EXPECT_FALSE(runner_);
      EXPECT_FALSE(ender_alive);
      // The stage is dropped, not completed: the loop returns on its dead weak pointer before it
      // logs or calls the delegate.
      EXPECT_TRUE(completions_.empty());
      EXPECT_EQ(asked_.size(), 1u);
    }
  }
}

// The navigation ends while a throttle holds it: a resume the throttle had
// posted for later finds the throttle gone and does nothing.
TEST_F(RunnerTest, NavigationEndedWhileDeferred) {
  ScriptedThrottle* deferrer = AddThrottle("deferrer");
  deferrer->Answer(Stage::kResponseStart, NavigationThrottle::kDefer);
  runner_->ProcessStage(Stage::kResponseStart);
  ASSERT_TRUE(runner_->is_deferred());

  // Taken while the throttle is alive, as a posted task would bind it; the raw pointer dangles
  // after the reset below.
  WeakPtr<ScriptedThrottle> later = deferrer->GetWeakPtr();
  runner_.reset();

  ASSERT_FALSE(later);
  // The shape of a task run late: get() gives null for a destroyed throttle, so the resume is not
  // called.
  if (ScriptedThrottle* throttle = later.get())
    throttle->CallResume();
  EXPECT_TRUE(completions_.empty());
}

// The delegate may start the next stage, or end the navigation, from inside
// its completion, also when the completion follows a resume.
TEST_F(RunnerTest, DelegateMayContinueOrEndInsideCompletion) {
  ScriptedThrottle* deferrer = AddThrottle("deferrer");
  deferrer->Answer(Stage::kRequestStart, NavigationThrottle::kDefer);
  AddThrottle("after");
  // The first completion starts the next stage from inside the delegate call, and that stage's
  // completion destroys the runner, still nested within the first.
  on_complete_ = [this](Stage stage) {
    if (stage == Stage::kRequestStart)
      runner_->ProcessStage(Stage::kResponseStart);
    else
      runner_.reset();
  };

  runner_->ProcessStage(Stage::kRequestStart);
  // The whole chain runs in this one call: "after" proceeds, request-start completes,
  // response-start runs through both throttles and its completion resets the runner. The deferrer
  // is destroyed by the time the call returns, so it must not be used below.
  deferrer->CallResume();

  ASSERT_EQ(completions_.size(), 2u);
  EXPECT_EQ(completions_[1].stage, Stage::kResponseStart);
  EXPECT_FALSE(runner_);
  EXPECT_EQ(asked_, (std::vector<std::string>{
                        "deferrer@request-start", "after@request-start",
                        "deferrer@response-start", "after@response-start"}));
}

TEST_F(RunnerTest, DefaultChecksProceedAndSeeTheHandle) {
  // Overrides just the pure virtual name, so the checks being run are the base class's own.
  class Plain : public NavigationThrottle {
   public:
    using NavigationThrottle::NavigationThrottle;
    std::string_view NameForLogs() const override { return "plain"; }
  };
  auto plain = std::make_unique<Plain>(&handle_);
  EXPECT_EQ(plain->navigation_handle(), &handle_);
  runner_->AddThrottle(std::move(plain));
  for (Stage stage : kAllStages)
    runner_->ProcessStage(stage);
  // One throttle over four stages; a default check that deferred would leave a stage open, and the
  // next ProcessStage() would fail its CHECK.
  ASSERT_EQ(completions_.size(), 4u);
  for (const Decision& decision : runner_->decisions())
    EXPECT_EQ(decision.action, NavigationThrottle::kProceed);
}

using RunnerDeathTest = RunnerTest;

TEST_F(RunnerDeathTest, StartingAStageWhileOneIsHeldIsAProgrammingError) {
  AddThrottle("deferrer")
      ->Answer(Stage::kRequestStart, NavigationThrottle::kDefer);
  // Leaves the stage held, because the throttle defers and nothing resumes it; that open stage is
  // what the next call runs into.
  runner_->ProcessStage(Stage::kRequestStart);
  // EXPECT_DEATH runs the statement in a child process and matches its error output. The pattern
  // is the part of the CHECK message that names the held stage, not the newly requested one.
  EXPECT_DEATH(runner_->ProcessStage(Stage::kRequestRedirect),
               "started while request-start");
}

}  // namespace
}  // namespace engine

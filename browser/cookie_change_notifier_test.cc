// Tests of the cookie change notifier: forwarding, removal during a
// notification, and listening again after the network service restarts.
#include "browser/cookie_change_notifier.h"

#include <string>
#include <vector>

#include "browser/embedder_browser_context.h"
#include "common/embedder_path_keys.h"
#include "engine/base/bind.h"
#include "engine/base/run_loop.h"
#include "engine/base/scoped_path_override.h"
#include "engine/base/test/run_loop_deadline.h"
#include "engine/base/test/task_environment.h"
#include "engine/content/browser/cookie_manager.h"
#include "engine/content/browser/storage_partition.h"
#include "gtest/gtest.h"

namespace vornelle {
namespace {

// Exercises the notifier through a browser context and its partition's cookie manager. The tests
// register callbacks that record what they receive, set cookies with SetCookie, which waits for
// the store's answer, and then compare the records. The last two tests drop the network context,
// for a context in use and for one that is shutting down.
engine::CanonicalCookie MakeCookie(std::string name) {
  engine::CanonicalCookie cookie;
  cookie.name = std::move(name);
  cookie.value = "1";
  cookie.domain = "example.com";
  return cookie;
}

class CookieChangeNotifierTest : public testing::Test {
 protected:
  CookieChangeNotifierTest()
      : context_(EmbedderBrowserContext::FromPartition("cookies", true)) {}
  ~CookieChangeNotifierTest() override {
    // The contexts go while the task environment member still exists, and the tasks their teardown
    // left behind then run in it.
    EmbedderBrowserContext::DestroyAll();
    task_environment_.RunUntilIdle();
  }

  engine::StoragePartition* partition() {
    return context_->GetDefaultStoragePartition();
  }
  // Waits for the store's answer; the changes it made have reached the
  // notifier by then.
  bool SetCookie(const std::string& name) {
    engine::RunLoop loop;
    // Starts as a refusal, so a wait that ends without an answer makes SetCookie return false.
    engine::CookieRefusal refusal = engine::CookieRefusal::kInvalidField;
    partition()->GetCookieManagerForBrowserProcess()->SetCanonicalCookie(
        MakeCookie(name),
        engine::BindOnce(
            [](engine::CookieRefusal* out, engine::OnceClosure quit,
               engine::CookieRefusal result) {
              *out = result;
              std::move(quit).Run();
            },
            &refusal, loop.QuitClosure()));
    EXPECT_TRUE(engine::test::RunLoopUntilQuitOrDeadline(
        loop, engine::TimeDelta::FromSeconds(30)))
        << "the cookie manager never answered";
    return refusal == engine::CookieRefusal::kNone;
  }
  CookieChangeNotifier* notifier() {
    return context_->cookie_change_notifier();
  }

  // Members are initialised in declaration order: the task environment and the session data
  // override must be in place before the constructor makes the context.
  engine::test::TaskEnvironment task_environment_;
  engine::ScopedPathOverride session_data_{DIR_SESSION_DATA};
  EmbedderBrowserContext* const context_;
};

TEST_F(CookieChangeNotifierTest, ForwardsChangesInRegistrationOrder) {
  std::vector<std::string> calls;
  // The first two parameters are bound at registration, so one lambda serves both callbacks and
  // the prefix tells them apart: cookie "a" gives "first:a" and "second:a".
  auto record = [](std::vector<std::string>* calls, const char* who,
                   const engine::CookieChangeInfo& change) {
    calls->push_back(std::string(who) + ":" + change.cookie.name);
  };
  auto first =
      notifier()->AddCallback(engine::BindRepeating(record, &calls, "first"));
  auto second =
      notifier()->AddCallback(engine::BindRepeating(record, &calls, "second"));
  ASSERT_TRUE(SetCookie("a"));
  EXPECT_EQ(calls, (std::vector<std::string>{"first:a", "second:a"}));

  second.Reset();
  calls.clear();
  ASSERT_TRUE(SetCookie("b"));
  EXPECT_EQ(calls, (std::vector<std::string>{"first:b"}));
}

TEST_F(CookieChangeNotifierTest, NoCallbacksNothingHappens) {
  EXPECT_TRUE(notifier()->is_listening());
  // With an empty callback list OnCookieChange skips the notification, and the cookie must still
  // be stored.
  EXPECT_TRUE(SetCookie("a"));
}

// A callback that destroys its own subscription is not called again, and the
// later callbacks still run in that notification.
TEST_F(CookieChangeNotifierTest, CallbackMayRemoveItselfDuringANotification) {
  int self_removing_calls = 0;
  int other_calls = 0;
  // Declared before the callback is added, because the callback binds its address; the assignment
  // fills it before a cookie is set.
  engine::CallbackListSubscription self;
  self = notifier()->AddCallback(engine::BindRepeating(
      [](int* calls, engine::CallbackListSubscription* self,
         const engine::CookieChangeInfo&) {
        ++*calls;
        self->Reset();
      },
      &self_removing_calls, &self));
  auto other = notifier()->AddCallback(engine::BindRepeating(
      [](int* calls, const engine::CookieChangeInfo&) { ++*calls; },
      &other_calls));
  ASSERT_TRUE(SetCookie("a"));
  ASSERT_TRUE(SetCookie("b"));
  // Cookie "a" reaches both callbacks and "b" only the second, so the counts are 1 and 2.
  EXPECT_EQ(self_removing_calls, 1);
  EXPECT_EQ(other_calls, 2);
}

TEST_F(CookieChangeNotifierTest, ListensAgainAfterTheNetworkServiceRestarts) {
  std::vector<std::string> names;
  auto subscription = notifier()->AddCallback(engine::BindRepeating(
      [](std::vector<std::string>* names,
         const engine::CookieChangeInfo& change) {
        names->push_back(change.cookie.name);
      },
      &names));
  // One restart would not be enough: the error callback is used up by each drop, so later rounds
  // pass only if every new registration binds another.
  for (int restart = 0; restart < 3; ++restart) {
    partition()->ResetNetworkContext();
    // Lets pending tasks run, so that a disconnect reported through them is handled before the
    // checks.
    task_environment_.RunUntilIdle();
    EXPECT_TRUE(notifier()->is_listening());
    ASSERT_TRUE(SetCookie("after" + std::to_string(restart)));
  }
  // One entry per round shows that the callback added before the restarts survives them and that
  // no change is delivered twice.
  EXPECT_EQ(names, (std::vector<std::string>{"after0", "after1", "after2"}));
}

// Once its context is being torn down, a dropped connection is not followed
// by a new registration (which would make a network context for a dying
// partition).
TEST_F(CookieChangeNotifierTest, DoesNotListenAgainForAContextShuttingDown) {
  // Must come before the reset, since StartListening checks for shutdown when the drop is handled.
  context_->NotifyWillBeDestroyed();
  partition()->ResetNetworkContext();
  task_environment_.RunUntilIdle();
  EXPECT_FALSE(notifier()->is_listening());
  // Asking the partition for its cookie manager could have made a new network context; none
  // exists, so StartListening returned before that.
  EXPECT_FALSE(partition()->HasNetworkContext());
}

}  // namespace
}  // namespace vornelle

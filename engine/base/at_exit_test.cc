// Tests of the at-exit manager stack, lazy instances and NoDestructor.
#include "engine/base/at_exit.h"

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/base/bind.h"
#include "engine/base/callback.h"
#include "engine/base/lazy_instance.h"
#include "engine/base/no_destructor.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace engine {
namespace {

using ::testing::ElementsAre;

// Checks the order and lifetime of at-exit work by logging strings and counting constructions.
// g_order points at the running fixture's list, because plain functions and captureless lambdas
// have no other way to reach it. Managers often live in an inner block, so that its closing brace
// runs the callbacks and the log can be read afterwards. The lazy instance and NoDestructor tests
// use static counters instead, which they reset first.
std::vector<std::string>* g_order = nullptr;

void AppendParam(void* param) {
  g_order->push_back(static_cast<const char*>(param));
}

void AppendOwned(std::unique_ptr<std::string> text) {
  g_order->push_back(*text);
}

class AtExitTest : public ::testing::Test {
 protected:
  void SetUp() override { g_order = &order_; }
  void TearDown() override { g_order = nullptr; }
  std::vector<std::string> order_;
};

TEST_F(AtExitTest, CallbacksAndTasksRunLastRegisteredFirst) {
  {
    ShadowingAtExitManager manager;
    EXPECT_TRUE(AtExitManager::RegisterCallback(&AppendParam,
                                                const_cast<char*>("callback")));
    // Capturing a unique_ptr makes the lambda move-only, so this compiles only while RegisterTask
    // moves its task all the way and never copies it.
    auto owned = std::make_unique<std::string>("move-only lambda");
    EXPECT_TRUE(AtExitManager::RegisterTask(
        [owned = std::move(owned)] { g_order->push_back(*owned); }));
    OnceClosure once =
        BindOnce(&AppendOwned, std::make_unique<std::string>("once callback"));
    EXPECT_TRUE(AtExitManager::RegisterTask(std::move(once)));
    // Registering must not run anything by itself.
    EXPECT_TRUE(order_.empty());
  }
  EXPECT_THAT(order_,
              ElementsAre("once callback", "move-only lambda", "callback"));
}

TEST_F(AtExitTest, ProcessCallbacksNowRunsEachOnceAndKeepsTheManager) {
  ShadowingAtExitManager manager;
  AtExitManager::RegisterTask([] { g_order->push_back("first"); });
  AtExitManager::ProcessCallbacksNow();
  EXPECT_THAT(order_, ElementsAre("first"));
  AtExitManager::RegisterTask([] { g_order->push_back("second"); });
  AtExitManager::ProcessCallbacksNow();
  // The second call finds an empty list, so "second" is logged once.
  AtExitManager::ProcessCallbacksNow();
  EXPECT_THAT(order_, ElementsAre("first", "second"));
}

// A callback that registers another: the new one runs in the same pass, before
// the older ones.
TEST_F(AtExitTest, CallbackRegisteredWhileRunningRunsInTheSamePass) {
  {
    ShadowingAtExitManager manager;
    AtExitManager::RegisterTask([] { g_order->push_back("oldest"); });
    // This task is popped first. The nested one it adds goes to the back of the list, above
    // "oldest", and is therefore the next to run.
    AtExitManager::RegisterTask([] {
      g_order->push_back("outer");
      AtExitManager::RegisterTask([] { g_order->push_back("nested"); });
    });
  }
  EXPECT_THAT(order_, ElementsAre("outer", "nested", "oldest"));
}

TEST_F(AtExitTest, ShadowingManagerKeepsTheOuterCallbacksForLater) {
  {
    ShadowingAtExitManager outer;
    AtExitManager::RegisterTask([] { g_order->push_back("outer"); });
    {
      ShadowingAtExitManager inner;
      AtExitManager::RegisterTask([] { g_order->push_back("inner"); });
    }
    // Destroying the inner manager ran only its own task and put the outer one back on top, so the
    // next registration goes to the outer manager.
    EXPECT_THAT(order_, ElementsAre("inner"));
    AtExitManager::RegisterTask([] { g_order->push_back("outer again"); });
  }
  EXPECT_THAT(order_, ElementsAre("inner", "outer again", "outer"));
}

TEST_F(AtExitTest, RegisteringFromManyThreadsKeepsEveryTask) {
  // Declared outside the manager's block because the tasks increment it from the manager's
  // destructor.
  std::atomic<int> ran{0};
  {
    ShadowingAtExitManager manager;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
      threads.emplace_back([&ran] {
        for (int i = 0; i < 100; ++i)
          AtExitManager::RegisterTask([&ran] { ++ran; });
      });
    }
    // Threads are joined while the manager still exists, so all 4 * 100 registrations are in its
    // list before it starts to run them.
    for (std::thread& thread : threads)
      thread.join();
  }
  EXPECT_EQ(ran.load(), 400);
}

TEST_F(AtExitTest, WithoutManagerNothingIsRegistered) {
  // The test binary itself has no manager.
  EXPECT_FALSE(
      AtExitManager::RegisterTask([] { g_order->push_back("never"); }));
  // The null argument is never read, since a refused callback does not run.
  EXPECT_FALSE(AtExitManager::RegisterCallback(&AppendParam, nullptr));
  AtExitManager::ProcessCallbacksNow();
  EXPECT_TRUE(order_.empty());
}

TEST(AtExitDeathTest, SecondProcessManagerIsAProgrammingError) {
  // In this style the child process starts the test binary afresh instead of continuing from a
  // plain fork, which is more dependable when threads may exist.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        AtExitManager first;
        AtExitManager second;
      },
      "a second AtExitManager");
  // A default-made OnceClosure is null. It has is_null(), so RegisterTask checks it at
  // registration, before it is ever stored.
  EXPECT_DEATH(
      {
        ShadowingAtExitManager manager;
        AtExitManager::RegisterTask(OnceClosure());
      },
      "null task");
}

// Counts constructions and destructions of lazily built objects.
struct Counted {
  static inline std::atomic<int> constructed{0};
  static inline std::atomic<int> destroyed{0};
  Counted() {
    ++constructed;
    // Widens the window in which other threads find the object under
    // construction.
    std::this_thread::yield();
    value = 42;
  }
  ~Counted() { ++destroyed; }
  int value = 0;
};

LazyInstance<Counted> g_lazy;

TEST(LazyInstanceTest, BuiltOnceOnFirstUseDestroyedAtExitAndBuiltAgain) {
  // The counters are static and would otherwise carry over when the test is repeated in one
  // process.
  Counted::constructed = 0;
  Counted::destroyed = 0;
  {
    ShadowingAtExitManager manager;
    EXPECT_FALSE(g_lazy.IsCreated());
    std::vector<std::thread> threads;
    std::vector<Counted*> seen(8);
    for (int t = 0; t < 8; ++t) {
      // Each thread writes only its own slot, so the vector needs no lock; the slots are read
      // after the joins.
      threads.emplace_back([&seen, t] { seen[t] = g_lazy.Pointer(); });
    }
    for (std::thread& thread : threads)
      thread.join();
    EXPECT_EQ(Counted::constructed.load(), 1);
    for (Counted* pointer : seen) {
      EXPECT_EQ(pointer, seen[0]);
      EXPECT_EQ(pointer->value, 42);
    }
    EXPECT_TRUE(g_lazy.IsCreated());
  }
  EXPECT_EQ(Counted::destroyed.load(), 1);
  EXPECT_FALSE(g_lazy.IsCreated());
  {
    // The first manager took the object with it. A new one must be in place before the next use,
    // so that the rebuilt object is destroyed at the end of this block, bringing the count to 2.
    ShadowingAtExitManager manager;
    EXPECT_EQ(g_lazy.Get().value, 42);
    EXPECT_EQ(Counted::constructed.load(), 2);
  }
  EXPECT_EQ(Counted::destroyed.load(), 2);
}

struct Tracked {
  static inline int destroyed = 0;
  Tracked(int a, int b) : sum(a + b) {}
  ~Tracked() { ++destroyed; }
  int sum;
};

TEST(NoDestructorTest, ForwardsArgumentsAndNeverDestroys) {
  Tracked::destroyed = 0;
  {
    NoDestructor<Tracked> value(2, 3);
    EXPECT_EQ(value->sum, 5);
    EXPECT_EQ((*value).sum, 5);
    // Writing through get() and reading through the arrow shows that both reach the same object.
    value.get()->sum = 7;
    EXPECT_EQ(value->sum, 7);
  }
  // The wrapper has left its scope, yet the destructor of the wrapped object has not run.
  EXPECT_EQ(Tracked::destroyed, 0);

  static const NoDestructor<std::string> name("kept until exit");
  EXPECT_EQ(*name, "kept until exit");
  static NoDestructor<std::vector<int>> list(std::vector<int>{1, 2, 3});
  EXPECT_THAT(*list, ElementsAre(1, 2, 3));
}

}  // namespace
}  // namespace engine

// Tests of the badge service and the badge text.
#include "browser/badge_service.h"

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>

#include "browser/app_lifecycle.h"
#include "browser/embedder_browser_context.h"
#include "common/embedder_path_keys.h"
#include "engine/base/scoped_path_override.h"
#include "engine/base/test/task_environment.h"
#include "gtest/gtest.h"

namespace vornelle {
namespace {

constexpr int kMaxCount = std::numeric_limits<int32_t>::max();

class BadgeServiceTest : public testing::Test {
 protected:
  // The destructor body runs before the members are destroyed, so the contexts, and the tasks
  // their destruction posts, still find the task environment, the path override and the lifecycle
  // in place.
  ~BadgeServiceTest() override {
    EmbedderBrowserContext::DestroyAll();
    task_environment_.RunUntilIdle();
  }

  // Declared first and so destroyed last, after the objects that may still use it.
  engine::test::TaskEnvironment task_environment_;
  engine::ScopedPathOverride session_data_{DIR_SESSION_DATA};
  // ApplyBadge reaches this object through AppLifecycle::Get(), so the tests can read the result
  // of a call from its badge count.
  AppLifecycle lifecycle_;
  BadgeService service_;
};

// Numbers beyond the 32-bit count saturate: they never wrap to a small count
// or to 0, which would clear the badge.
TEST_F(BadgeServiceTest, NumbersSetTheCountAndSaturate) {
  struct Case {
    uint64_t number;
    int count;
  };
  // The rows around 2^32 are those a plain narrowing would get wrong: 2^32 would become 0 and 2^32
  // + 5 would become 5.
  const Case cases[] = {
      {1, 1},
      {5, 5},
      {100, 100},
      {uint64_t{kMaxCount}, kMaxCount},
      {uint64_t{kMaxCount} + 1, kMaxCount},
      {uint64_t{1} << 32, kMaxCount},
      {(uint64_t{1} << 32) + 5, kMaxCount},
      {std::numeric_limits<uint64_t>::max(), kMaxCount},
  };
  for (const Case& c : cases) {
    // No row expects -1, so a call that writes nothing cannot pass on the count left by the row
    // before.
    lifecycle_.set_badge_count(-1);
    EXPECT_TRUE(service_.SetBadge(BadgeValue::Number(c.number))) << c.number;
    EXPECT_EQ(lifecycle_.badge_count(), c.count) << c.number;
  }
}

TEST_F(BadgeServiceTest, FlagClearAndTheRefusedZero) {
  lifecycle_.set_badge_count(7);
  EXPECT_TRUE(service_.SetBadge(BadgeValue::Flag()));
  // A flag carries no number, so the count reads 0, just as after a clear; starting from 7 shows
  // that the call did write.
  EXPECT_EQ(lifecycle_.badge_count(), 0);

  lifecycle_.set_badge_count(7);
  service_.ClearBadge();
  EXPECT_EQ(lifecycle_.badge_count(), 0);

  // The number 0 is refused and changes nothing.
  lifecycle_.set_badge_count(7);
  EXPECT_FALSE(service_.SetBadge(BadgeValue::Number(0)));
  EXPECT_EQ(lifecycle_.badge_count(), 7);
}

TEST_F(BadgeServiceTest, FormatsTheBadgeText) {
  struct Case {
    std::optional<int32_t> count;
    const char* text;
  };
  // 99 and 100 lie on either side of the limit, and -3 shows that negative counts take the plain
  // decimal path.
  const Case cases[] = {
      {std::nullopt, "\xE2\x80\xA2"},
      {0, "0"},
      {5, "5"},
      {99, "99"},
      {100, "99+"},
      {250, "99+"},
      {kMaxCount, "99+"},
      {-3, "-3"},
  };
  // The -999 only labels the row without a count in a failure message; it is never passed to
  // FormatBadgeText.
  for (const Case& c : cases)
    EXPECT_EQ(FormatBadgeText(c.count), c.text) << c.count.value_or(-999);
}

TEST_F(BadgeServiceTest, OneServicePerContextWhileItLives) {
  EmbedderBrowserContext* first =
      EmbedderBrowserContext::FromPartition("one", true);
  EmbedderBrowserContext* second =
      EmbedderBrowserContext::FromPartition("two", true);
  BadgeService* service = BadgeServiceFactory::GetForContext(first);
  ASSERT_NE(service, nullptr);
  // The second request must return the stored service, not build another.
  EXPECT_EQ(BadgeServiceFactory::GetForContext(first), service);
  EXPECT_NE(BadgeServiceFactory::GetForContext(second), service);
  second->NotifyWillBeDestroyed();
  EmbedderBrowserContext* third =
      EmbedderBrowserContext::FromPartition("three", true);
  // The third context is told of its end before a service was ever requested for it, so the null
  // below shows that none is built at that point, although GetForContext asks for creation.
  third->NotifyWillBeDestroyed();
  EXPECT_EQ(BadgeServiceFactory::GetForContext(third), nullptr);
}

}  // namespace
}  // namespace vornelle

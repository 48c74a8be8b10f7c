// Blocking restrictions nest per thread and are caught where blocking is
// disallowed.
#include "engine/base/thread_restrictions.h"

#include <thread>

#include <gtest/gtest.h>

#include "engine/base/check.h"

namespace engine {
namespace {

// Follows the blocking flag through nested scopes and on a second thread, then, in builds with
// DCHECKs, expects the assertion to end the process inside a disallow scope.
TEST(ThreadRestrictionsTest, ScopesNestAndArePerThread) {
  EXPECT_TRUE(IsBlockingAllowed());
  {
    ScopedDisallowBlocking disallow;
    EXPECT_FALSE(IsBlockingAllowed());
    bool other_thread_allowed = false;
    // Joining at once makes the write to the plain bool visible before it is read.
    std::thread([&] { other_thread_allowed = IsBlockingAllowed(); }).join();
    EXPECT_TRUE(other_thread_allowed);
    {
      ScopedAllowBlocking allow;
      EXPECT_TRUE(IsBlockingAllowed());
      AssertBlockingAllowed();
    }
    EXPECT_FALSE(IsBlockingAllowed());
  }
  EXPECT_TRUE(IsBlockingAllowed());
}

#if DCHECK_IS_ON()
TEST(ThreadRestrictionsDeathTest, BlockingWhereDisallowedIsCaught) {
  // This style re-executes the test binary for the death check.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        ScopedDisallowBlocking disallow;
        AssertBlockingAllowed();
      },
      "must not block");
}
#endif

}  // namespace
}  // namespace engine

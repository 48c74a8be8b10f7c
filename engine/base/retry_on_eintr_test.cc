// RetryOnEintr: interrupted calls run again, other results and errors come
// back from the first call that gives them.
#include "engine/base/retry_on_eintr.h"

#include <sys/types.h>

#include <vector>

#include "gtest/gtest.h"

namespace engine {
namespace {

TEST(RetryOnEintrTest, RunsAgainOnlyWhileInterrupted) {
  struct Case {
    const char* name;
    // Each call's result and, for -1, its errno.
    std::vector<std::pair<ssize_t, int>> calls;
    ssize_t result;
    int calls_made;
    int error;  // errno after the last call, when it failed
  };
  const Case kCases[] = {
      {"succeeds at once", {{5, 0}}, 5, 1, 0},
      {"zero is a result", {{0, 0}}, 0, 1, 0},
      {"interrupted twice", {{-1, EINTR}, {-1, EINTR}, {7, 0}}, 7, 3, 0},
      {"other error at once", {{-1, EAGAIN}, {7, 0}}, -1, 1, EAGAIN},
      {"interrupted then fails", {{-1, EINTR}, {-1, EIO}, {7, 0}}, -1, 2, EIO},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    int calls_made = 0;
    const ssize_t result = RetryOnEintr([&] {
      const auto [value, error] = c.calls[calls_made++];
      if (value == -1)
        errno = error;
      return value;
    });
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(calls_made, c.calls_made);
    if (result == -1) {
      EXPECT_EQ(errno, c.error);
    }
  }
}

}  // namespace
}  // namespace engine

/*
 * Checks the parsing of keyed number lines on a fixed text, and the live reads of /proc on a
 * thread where blocking is disallowed.
 */
#include "engine/base/proc_files.h"

#include <gtest/gtest.h>

#include "engine/base/thread_restrictions.h"

namespace engine {
namespace {

TEST(ProcFilesTest, KeyedNumbers) {
  // The Huge value is above the uint64_t maximum of 18446744073709551615, so it must be refused,
  // not wrapped. VmRS checks that a mere prefix of a key does not match.
  constexpr std::string_view kStatus =
      "Name:\tvornelle\nVmRSS:\t   12345 "
      "kB\nThreads:\t7\nBad:\tx12\nHuge:\t99999999999999999999\n";
  struct Case {
    std::string_view key;
    std::optional<uint64_t> expected;
  } cases[] = {
      {"VmRSS", 12345},       {"Threads", 7},         {"Name", std::nullopt},
      {"Bad", std::nullopt},  {"Huge", std::nullopt}, {"Missing", std::nullopt},
      {"VmRS", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FindProcKeyedNumber(kStatus, c.key), c.expected) << c.key;
  }
}

TEST(ProcFilesTest, OwnArgumentsAreReadableWhereBlockingIsNot) {
  // Stays in force to the end of the test, so it covers both reads below.
  ScopedDisallowBlocking ui_thread_rules;
  std::vector<std::string> arguments = ReadOwnProcessArguments();
  ASSERT_FALSE(arguments.empty());
  EXPECT_NE(arguments[0].find("engine_base_unittests"), std::string::npos);
  std::optional<std::string> status = ReadProcFile("/proc/self/status");
  ASSERT_TRUE(status);
  EXPECT_TRUE(FindProcKeyedNumber(*status, "VmRSS"));
}

}  // namespace
}  // namespace engine

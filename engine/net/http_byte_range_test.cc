// The Range header parser and the resolution of a range against a size.
#include "engine/net/http_byte_range.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace engine {
namespace {

// Checks the Range parser and ComputeBounds with two tables of cases. Bounded and Suffix build the
// expected records, with -1 for an absent position, and whole records are compared, so a field
// that should have stayed unset is checked too.
HttpByteRange Bounded(int64_t first, int64_t last) {
  return {.first_byte_position = first, .last_byte_position = last};
}
HttpByteRange Suffix(int64_t length) {
  return {.suffix_length = length};
}

// The two 19-digit rows sit on either side of the int64 limit: the maximum itself is accepted as a
// first position, and one more is refused.
TEST(HttpByteRangeTest, ParsesHeaderValues) {
  struct Case {
    const char* value;
    bool ok;
    std::vector<HttpByteRange> ranges;
  } cases[] = {
      {"bytes=0-99", true, {Bounded(0, 99)}},
      {"BYTES = 5 - 5 ", true, {Bounded(5, 5)}},
      {"bytes=500-", true, {Bounded(500, -1)}},
      {"bytes=-500", true, {Suffix(500)}},
      {"bytes=0-0,\t-1", true, {Bounded(0, 0), Suffix(1)}},
      {"bytes=9223372036854775807-", true, {Bounded(INT64_MAX, -1)}},
      {"bytes=9223372036854775808-", false, {}},
      {"bytes=10-9", false, {}},
      {"bytes=", false, {}},
      {"bytes=-", false, {}},
      {"bytes=1-2,", false, {}},
      {"bytes=+1-2", false, {}},
      {"bytes=1-0x2", false, {}},
      {"items=0-1", false, {}},
      {"0-1", false, {}},
      {"", false, {}},
  };
  for (const Case& c : cases) {
    // Starts with a stale entry, so a failing row shows that the vector is cleared and a passing
    // row that results replace the old content.
    std::vector<HttpByteRange> ranges = {Bounded(7, 7)};
    EXPECT_EQ(ParseRangeHeader(c.value, &ranges), c.ok) << c.value;
    EXPECT_EQ(ranges, c.ranges) << c.value;
  }
}

TEST(HttpByteRangeTest, ComputesBoundsAgainstASize) {
  struct Case {
    HttpByteRange range;
    int64_t size;
    bool ok;
    int64_t first;
    int64_t last;
  } cases[] = {
      {Bounded(100, -1), 2000, true, 100, 1999},
      {Bounded(1500, 99999), 2000, true, 1500, 1999},
      {Bounded(0, 0), 1, true, 0, 0},
      {Suffix(500), 2000, true, 1500, 1999},
      {Suffix(5000), 2000, true, 0, 1999},
      {Bounded(2000, -1), 2000, false, 2000, -1},
      {Bounded(2000, 2500), 2000, false, 2000, 2500},
      {Suffix(0), 2000, false, -1, -1},
      {Bounded(0, -1), 0, false, 0, -1},
      {Suffix(1), 0, false, -1, -1},
  };
  for (const Case& c : cases) {
    HttpByteRange range = c.range;
    EXPECT_EQ(range.ComputeBounds(c.size), c.ok) << c.size;
    if (c.ok) {
      // Bounded leaves suffix_length at -1, so this also shows that a resolved suffix range has
      // become an ordinary one.
      EXPECT_EQ(range, Bounded(c.first, c.last)) << c.size;
    } else {
      // A failed call must leave its input alone; the first and last columns are not read for
      // these rows.
      EXPECT_EQ(range, c.range) << c.size;
    }
  }
}

}  // namespace
}  // namespace engine

#include "common/web_preferences_record.h"

#include "gtest/gtest.h"

namespace vornelle {
namespace {

// Round-trips a record in which four fields differ from their defaults, so losing one of them
// would break the comparison. It then feeds the decoder input it must refuse: no bytes, plain
// text, and a real encoding cut in half.
TEST(PagePreferencesRecordTest, RoundTripsAndRejectsBadBytes) {
  PagePreferencesRecord record;
  record.node_in_pages = true;
  record.sandboxed = false;
  record.run_in_isolated_world = false;
  record.preload_path = "/app/preload.js";
  std::optional<PagePreferencesRecord> decoded =
      DecodePagePreferences(EncodePagePreferences(record));
  ASSERT_TRUE(decoded.has_value());
  EXPECT_EQ(*decoded, record);

  EXPECT_FALSE(DecodePagePreferences("").has_value());
  EXPECT_FALSE(DecodePagePreferences("not a record").has_value());
  std::string truncated = EncodePagePreferences(record);
  truncated.resize(truncated.size() / 2);
  EXPECT_FALSE(DecodePagePreferences(truncated).has_value());
}

}  // namespace
}  // namespace vornelle

// Tests of the cursor types' names and the size a custom cursor reports.
#include "browser/api/cursor_type_names.h"

#include <set>
#include <string>

#include "gtest/gtest.h"

namespace vornelle {
namespace {

// Walks the whole engine range through the lookup function rather than the table, then spot-checks
// both ends and what lies outside them.
TEST(CursorTypeNamesTest, EveryEngineTypeHasItsOwnNameAndOthersTheDefault) {
  std::set<std::string> names;
  for (int32_t type = engine::kCursorTypeFirst; type <= engine::kCursorTypeLast;
       ++type) {
    const char* name = CursorTypeName(type);
    // This one is an ASSERT because the lines below build a std::string from the name, which must
    // not be done with null.
    ASSERT_NE(name, nullptr) << type;
    EXPECT_STRNE(name, "") << type;
    // The insertion fails on a repeat. That also catches a real type falling through to "default",
    // since type 0 already holds that name.
    EXPECT_TRUE(names.insert(name).second) << "repeated name " << name;
  }
  // -1 to 53 inclusive is 55 types, so adding an engine type means changing this number along with
  // the table.
  EXPECT_EQ(names.size(), 55u);
  // The rows next to the range, -2 and 54, catch an off-by-one in the bounds; the two integer
  // limits check that no index is computed before the range test.
  struct Case {
    int32_t type;
    const char* name;
  } cases[] = {
      {-1, "null"},
      {0, "default"},
      {2, "pointer"},
      {27, "text"},
      {engine::kCursorTypeCustom, "custom"},
      {53, "drag-unavailable"},
      {-2, kDefaultCursorTypeName},
      {54, kDefaultCursorTypeName},
      {INT32_MIN, kDefaultCursorTypeName},
      {INT32_MAX, kDefaultCursorTypeName},
  };
  for (const Case& c : cases)
    EXPECT_STREQ(CursorTypeName(c.type), c.name) << c.type;
}

TEST(CursorTypeNamesTest, CustomCursorSizeRaisesNegativeSidesToZero) {
  // The mixed rows, such as 7 by -1, show that one negative side leaves the other as it was.
  struct Case {
    int32_t width, height, expected_width, expected_height;
  } cases[] = {
      {16, 8, 16, 8}, {0, 0, 0, 0},   {-3, 5, 0, 5},
      {7, -1, 7, 0},  {-4, -4, 0, 0}, {INT32_MIN, 2, 0, 2},
  };
  for (const Case& c : cases) {
    engine::PageCursor cursor;
    cursor.type = engine::kCursorTypeCustom;
    cursor.width = c.width;
    cursor.height = c.height;
    const engine::Size size = CustomCursorSize(cursor);
    EXPECT_EQ(size.width(), c.expected_width) << c.width;
    EXPECT_EQ(size.height(), c.expected_height) << c.height;
  }
}

// The main process's check of a renderer's cursor record.
TEST(CursorTypeNamesTest, AcceptablePageCursors) {
  // A bitmap needs width * height * 4 bytes: 4 by 2 takes 32, so 31 and 36 are both refused. A
  // hotspot must lie inside the bitmap, so x = 2 fails on a 2 by 2 one. An unknown type is
  // acceptable here, as its name falls back to the default.
  struct Case {
    const char* what;
    int32_t type, width, height;
    size_t bytes;
    float scale;
    int32_t hotspot_x, hotspot_y;
    bool acceptable;
  } cases[] = {
      {"plain type", 2, 0, 0, 0, 1, 0, 0, true},
      {"plain type with a bitmap", 2, 1, 1, 4, 1, 0, 0, false},
      {"unknown type", 99, 0, 0, 0, 1, 0, 0, true},
      {"custom", 45, 4, 2, 32, 2, 3, 1, true},
      {"custom, bytes short", 45, 4, 2, 31, 1, 0, 0, false},
      {"custom, bytes long", 45, 4, 2, 36, 1, 0, 0, false},
      {"custom, empty", 45, 0, 0, 0, 1, 0, 0, true},
      {"custom, negative sides", 45, -5, -5, 0, 1, 0, 0, true},
      {"custom, too wide", 45, 1025, 1, 1025 * 4, 1, 0, 0, false},
      {"custom, largest", 45, 1024, 1024, 1024 * 1024 * 4, 1, 0, 0, true},
      {"custom, zero scale", 45, 1, 1, 4, 0, 0, 0, false},
      {"custom, huge scale", 45, 1, 1, 4, 17, 0, 0, false},
      {"custom, hotspot outside", 45, 2, 2, 16, 1, 2, 0, false},
      {"custom, negative hotspot", 45, 2, 2, 16, 1, 0, -1, false},
      {"custom, empty with hotspot", 45, 0, 0, 0, 1, 1, 1, false},
  };
  for (const Case& c : cases) {
    engine::PageCursor cursor;
    cursor.type = c.type;
    cursor.width = c.width;
    cursor.height = c.height;
    // The rows vary just the byte count; the pixels themselves are zeros.
    cursor.pixels.assign(c.bytes, 0);
    cursor.scale = c.scale;
    cursor.hotspot_x = c.hotspot_x;
    cursor.hotspot_y = c.hotspot_y;
    EXPECT_EQ(engine::IsAcceptablePageCursor(cursor), c.acceptable) << c.what;
  }
}

}  // namespace
}  // namespace vornelle

// Tests of crash keys and the registry that reports them.
#include "engine/crash/crash_key.h"

#include <string>

#include "engine/crash/crash_key_registry.h"
#include "gtest/gtest.h"

namespace engine {
namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;

// Checks registration order, truncation and removal of crash keys through the shared registry.
// That registry serves the whole process, so each test names its keys with its own prefix and this
// helper filters the snapshot by it, keeping the snapshot's order.
Entries EntriesNamed(std::string_view prefix) {
  Entries result;
  for (auto& entry : CrashKeyRegistry::GetInstance().Snapshot()) {
    if (entry.first.starts_with(prefix)) {
      result.push_back(entry);
    }
  }
  return result;
}

TEST(CrashKeyTest, RegistersOnFirstSetAndReportsNonEmptyValuesInOrder) {
  CrashKey first("test-a-first", 8);
  CrashKey second("test-a-second", 8);
  EXPECT_FALSE(first.is_registered());
  EXPECT_TRUE(EntriesNamed("test-a-").empty());

  // Set in the reverse of construction order, to show that the first Set decides the position in
  // the report.
  second.Set("two");
  first.Set("one");
  EXPECT_EQ(EntriesNamed("test-a-"),
            (Entries{{"test-a-second", "two"}, {"test-a-first", "one"}}));

  second.Clear();
  EXPECT_TRUE(second.is_registered());
  EXPECT_EQ(EntriesNamed("test-a-"), (Entries{{"test-a-first", "one"}}));
  // Setting an empty value hides the key from the snapshot just as Clear does.
  first.Set("");
  EXPECT_TRUE(EntriesNamed("test-a-").empty());
}

TEST(CrashKeyTest, ValuesAreCutAtTheCapacity) {
  struct Case {
    size_t capacity;
    std::string value;
    std::string stored;
  } cases[] = {
      {4, "abc", "abc"},
      {4, "abcd", "abcd"},
      {4, "abcde", "abcd"},
      {4, std::string("a\0b\0c", 5), std::string("a\0b\0", 4)},
      {0, "anything", ""},
  };
  // The case with embedded NULs shows that length, not a terminator, bounds the value: five bytes
  // at capacity 4 keep the first four, NULs included.
  for (const Case& c : cases) {
    CrashKey key("test-b", c.capacity);
    key.Set(c.value);
    EXPECT_EQ(key.value(), c.stored);
  }
}

TEST(CrashKeyTest, DestroyedKeyLeavesTheRegistry) {
  // Declared outside the block so that the address can still be looked up after the key is gone.
  const CrashKey* address = nullptr;
  {
    CrashKey key("test-c", 4);
    key.Set("x");
    address = &key;
    EXPECT_TRUE(CrashKeyRegistry::GetInstance().IsRegistered(address));
  }
  EXPECT_FALSE(CrashKeyRegistry::GetInstance().IsRegistered(address));
  EXPECT_TRUE(EntriesNamed("test-c").empty());
}

}  // namespace
}  // namespace engine

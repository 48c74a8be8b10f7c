// The partition's local storage on disk: areas read once per storage key,
// changes written in order, clearing by key, and a clear that comes while
// an area is still being read.
#include "engine/content/browser/local_storage_context.h"

#include <map>
#include <string>

#include "engine/base/bind.h"
#include "engine/base/scoped_temp_dir.h"
#include "engine/base/test/task_environment.h"
#include "gtest/gtest.h"

namespace engine {
namespace {

using Items = std::map<std::u16string, std::u16string>;

// Key and value default to empty, for removals, which need no value, and clears, which need
// neither.
StorageChangeRecord Change(const std::string& storage_key,
                           StorageChangeKind change,
                           std::u16string key = u"",
                           std::u16string value = u"") {
  return StorageChangeRecord{StorageAreaKind::kLocal, storage_key, change,
                             std::move(key), std::move(value)};
}

// The task environment is declared before the directory and so outlives it. Contexts are locals of
// the tests and go before both, while the pool that their destructors wait on still exists.
class LocalStorageContextTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(temp_dir_.CreateUniqueTempDir()); }

  NativePath DatabasePath() const {
    return temp_dir_.GetPath().Append(kLocalStorageDatabaseFileName);
  }

  // Running until idle lets the read on the pool and its reply both finish, so the locals the
  // callback points to are still alive when it runs. `answered` tells an empty area from a
  // callback that never came.
  Items Read(LocalStorageContext& context, const std::string& storage_key) {
    Items items;
    bool answered = false;
    context.OpenArea(storage_key,
                     BindOnce(
                         [](Items* items, bool* answered,
                            const StorageAreaMap& area) {
                           *items = area.items();
                           *answered = true;
                         },
                         &items, &answered));
    task_environment_.RunUntilIdle();
    EXPECT_TRUE(answered);
    return items;
  }

  // Each change is carried through to the file before the next one starts, as the loop also runs
  // the database tasks.
  StorageChangeOutcome Apply(LocalStorageContext& context,
                             const StorageChangeRecord& change) {
    StorageChangeOutcome outcome;
    context.ChangeArea(change, BindOnce(
                                   [](StorageChangeOutcome* out,
                                      StorageChangeOutcome outcome) {
                                     *out = std::move(outcome);
                                   },
                                   &outcome));
    task_environment_.RunUntilIdle();
    return outcome;
  }

  test::TaskEnvironment task_environment_;
  ScopedTempDir temp_dir_;
};

TEST_F(LocalStorageContextTest, ChangesPersistByStorageKey) {
  const std::string a = "https://a.test", b = "https://b.test";
  {
    // The inner scope matters: its end destroys the context, which waits for the writes and closes
    // the file before the second context opens it.
    LocalStorageContext context(DatabasePath());
    EXPECT_EQ(Apply(context, Change(a, StorageChangeKind::kSet, u"k", u"1"))
                  .result,
              StorageAreaMap::Result::kChanged);
    StorageChangeOutcome replaced =
        Apply(context, Change(a, StorageChangeKind::kSet, u"k", u"2"));
    EXPECT_EQ(replaced.old_value, u"1");
    // An empty key with an empty value is a real item. Both columns are NOT NULL, so this row
    // reaches the file only because empty text is bound as an empty blob.
    Apply(context, Change(a, StorageChangeKind::kSet, u"", u""));
    Apply(context, Change(a, StorageChangeKind::kSet, u"gone", u"x"));
    Apply(context, Change(a, StorageChangeKind::kRemove, u"gone"));
    Apply(context, Change(b, StorageChangeKind::kSet, u"k", u"b"));
    // A char16_t takes two bytes, so this value alone is twice the quota in bytes. The refused
    // item must not be in the file either, which the read of `b` below confirms.
    EXPECT_EQ(Apply(context, Change(b, StorageChangeKind::kSet, u"big",
                                    std::u16string(kStorageAreaQuotaBytes, u'x')))
                  .result,
              StorageAreaMap::Result::kOverQuota);
  }
  // This context starts with no areas, so what it returns can only come from the file.
  LocalStorageContext context(DatabasePath());
  EXPECT_EQ(Read(context, a), (Items{{u"", u""}, {u"k", u"2"}}));
  EXPECT_EQ(Read(context, b), (Items{{u"k", u"b"}}));
  EXPECT_EQ(Read(context, "https://c.test"), Items());
}

// A clear asked for while an area is read from disk wins over what the read
// found, there and in the file.
TEST_F(LocalStorageContextTest, ClearWhileLoadingWins) {
  const std::string a = "https://a.test";
  {
    LocalStorageContext context(DatabasePath());
    Apply(context, Change(a, StorageChangeKind::kSet, u"k", u"v"));
  }
  LocalStorageContext context(DatabasePath());
  // Filled with a marker item, so the final comparison with an empty map fails if the callback
  // never runs.
  Items seen = {{u"not", u"answered"}};
  context.OpenArea(a, BindOnce([](Items* seen, const StorageAreaMap& area) {
                     *seen = area.items();
                   },
                                &seen));
  bool cleared = false;
  // Called without running the loop in between, so the reply to the load cannot have been handled
  // and the area still counts as loading.
  context.ClearStorageKey(a, BindOnce([](bool* cleared) { *cleared = true; },
                                      &cleared));
  task_environment_.RunUntilIdle();
  EXPECT_TRUE(cleared);
  EXPECT_EQ(seen, Items());
}

TEST_F(LocalStorageContextTest, ClearWhileLoadingReachesTheFile) {
  const std::string a = "https://a.test";
  {
    LocalStorageContext context(DatabasePath());
    Apply(context, Change(a, StorageChangeKind::kSet, u"k", u"v"));
  }
  {
    LocalStorageContext context(DatabasePath());
    // The open is there only to start a load that the clear can overtake; its answer is ignored.
    context.OpenArea(a, BindOnce([](const StorageAreaMap&) {}));
    context.ClearStorageKey(a, BindOnce([] {}));
    task_environment_.RunUntilIdle();
  }
  // A third context reads the file afresh, so an item that was cleared only in memory would show
  // up here.
  LocalStorageContext context(DatabasePath());
  EXPECT_EQ(Read(context, a), Items());
}

// Without a file the areas live in memory only.
TEST_F(LocalStorageContextTest, InMemoryContextKeepsNothing) {
  {
    // Braces are needed: with parentheses, this line would declare a function taking a function
    // that returns a NativePath.
    LocalStorageContext context{NativePath()};
    Apply(context, Change("https://a.test", StorageChangeKind::kSet, u"k",
                          u"v"));
    EXPECT_EQ(Read(context, "https://a.test"), (Items{{u"k", u"v"}}));
  }
  LocalStorageContext context{NativePath()};
  EXPECT_EQ(Read(context, "https://a.test"), Items());
}

}  // namespace
}  // namespace engine

// The stored zoom levels of a partition: what is loaded into a new map
// (and what invalid entries are dropped from the preferences), and what the
// map's changes write back.
#include "browser/partition_zoom_level_store.h"

#include <memory>
#include <utility>

#include "engine/base/in_memory_pref_store.h"
#include "engine/base/pref_registry.h"
#include "engine/base/pref_service.h"
#include "engine/base/test/task_environment.h"
#include "engine/content/browser/zoom_level_map.h"
#include "gtest/gtest.h"

namespace vornelle {
namespace {

using engine::GenericValue;

class PartitionZoomLevelStoreTest : public ::testing::Test {
 protected:
  PartitionZoomLevelStoreTest()
      : registry_(engine::MakeRefCounted<engine::PrefRegistry>()),
        user_(engine::MakeRefCounted<engine::InMemoryPrefStore>()) {
    PartitionZoomLevelStore::RegisterPreferences(registry_.get());
    prefs_ = std::make_unique<engine::PrefService>(registry_, user_);
  }

  // The partition's stored host levels (null when none).
  const GenericValue::Dict* Stored(const PartitionZoomLevelStore& store) {
    return prefs_->GetDict(kPartitionHostZoomLevelsPreference)
        .FindDict(store.partition_key());
  }

  engine::test::TaskEnvironment task_environment_;
  engine::scoped_refptr<engine::PrefRegistry> registry_;
  engine::scoped_refptr<engine::InMemoryPrefStore> user_;
  std::unique_ptr<engine::PrefService> prefs_;
};

TEST_F(PartitionZoomLevelStoreTest, PartitionKeysAreStableAndDistinct) {
  // The key names stored data: it must not change between versions.
  EXPECT_EQ(PartitionKeyHash(""), 2166136261u);
  EXPECT_EQ(PartitionKeyHash("a"), 0xE40C292Cu);
  PartitionZoomLevelStore a(prefs_.get(), engine::NativePath("/data/a"));
  PartitionZoomLevelStore b(prefs_.get(), engine::NativePath("/data/b"));
  PartitionZoomLevelStore a_again(prefs_.get(), engine::NativePath("/data/a"));
  EXPECT_NE(a.partition_key(), b.partition_key());
  EXPECT_EQ(a.partition_key(), a_again.partition_key());
}

TEST_F(PartitionZoomLevelStoreTest, LoadsValidLevelsAndDropsTheRest) {
  PartitionZoomLevelStore store(prefs_.get(), engine::NativePath("/data/p"));
  GenericValue::Dict defaults;
  defaults.Set(store.partition_key(), 0.5);
  prefs_->SetDict(kPartitionDefaultZoomLevelsPreference, std::move(defaults));
  GenericValue::Dict levels;
  levels.Set("kept.test", 2.0);
  levels.Set("whole.test", 1);  // a whole number reads as a level
  levels.Set("", 1.0);
  levels.Set("text.test", "big");
  levels.Set("default.test", 0.5);
  GenericValue::Dict all;
  all.Set(store.partition_key(), std::move(levels));
  // Another partition's entries are left alone.
  GenericValue::Dict others;
  others.Set("other.test", "x");
  all.Set("1", std::move(others));
  prefs_->SetDict(kPartitionHostZoomLevelsPreference, std::move(all));

  engine::ZoomLevelMap map;
  store.InitZoomLevelMap(&map);
  EXPECT_EQ(map.GetDefaultZoomLevel(), 0.5);
  EXPECT_EQ(map.GetZoomLevelForHost("kept.test"), 2.0);
  EXPECT_EQ(map.GetZoomLevelForHost("whole.test"), 1.0);
  EXPECT_EQ(map.GetAllZoomLevels().size(), 2u);
  const GenericValue::Dict* stored = Stored(store);
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->size(), 2u);
  EXPECT_TRUE(stored->contains("kept.test"));
  EXPECT_TRUE(stored->contains("whole.test"));
  EXPECT_TRUE(prefs_->GetDict(kPartitionHostZoomLevelsPreference)
                  .FindDict("1")
                  ->contains("other.test"));
}

TEST_F(PartitionZoomLevelStoreTest, HostChangesAreWrittenBack) {
  PartitionZoomLevelStore store(prefs_.get(), engine::NativePath("/data/p"));
  engine::ZoomLevelMap map;
  store.InitZoomLevelMap(&map);
  EXPECT_EQ(map.GetDefaultZoomLevel(), 0.0);  // nothing stored
  EXPECT_FALSE(Stored(store));
  map.SetZoomLevelForHost("a.test", 1.5);
  map.SetZoomLevelForHost("b.test", -1);
  // Only host levels are stored: not temporary ones, nor scheme and host.
  map.SetTemporaryZoomLevel({1, 1}, 3);
  map.SetZoomLevelForHostAndScheme("http", "c.test", 3);
  ASSERT_TRUE(Stored(store));
  EXPECT_EQ(Stored(store)->FindDouble("a.test"), 1.5);
  EXPECT_EQ(Stored(store)->FindDouble("b.test"), -1);
  EXPECT_EQ(Stored(store)->size(), 2u);
  // Back to the default: the host leaves the stored dictionary.
  map.SetZoomLevelForHost("a.test", 0.0002);
  EXPECT_FALSE(Stored(store)->contains("a.test"));
  // A new map of the same partition gets the stored level.
  engine::ZoomLevelMap next;
  PartitionZoomLevelStore again(prefs_.get(), engine::NativePath("/data/p"));
  again.InitZoomLevelMap(&next);
  EXPECT_EQ(next.GetZoomLevelForHost("b.test"), -1);
  EXPECT_EQ(next.GetZoomLevelForHost("a.test"), 0.0);
}

}  // namespace
}  // namespace vornelle

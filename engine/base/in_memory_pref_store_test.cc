// InMemoryPrefStore: nesting by dotted name and observers told about real
// changes only.
#include "engine/base/in_memory_pref_store.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace engine {
namespace {

// Collects the reported keys in order, so that the test can compare the whole sequence of
// notifications after a series of sets and removals on one store.
class RecordingStoreObserver : public PrefStore::Observer {
 public:
  void OnPrefValueChanged(std::string_view key) override {
    // Stores a copy as a string, since the view need not outlive the call.
    changes.emplace_back(key);
  }
  std::vector<std::string> changes;
};

TEST(InMemoryPrefStoreTest, NotifiesObserversOfChanges) {
  auto store = MakeRefCounted<InMemoryPrefStore>();
  RecordingStoreObserver observer;
  store->AddObserver(&observer);
  EXPECT_TRUE(store->HasObservers());
  EXPECT_TRUE(store->IsInitializationComplete());
  EXPECT_EQ(PrefReadError::kNone, store->ReadPrefs());

  store->SetValue("proxy.mode", GenericValue("direct"));
  store->SetValue("proxy.mode",
                  GenericValue("direct"));  // unchanged: not reported
  store->SetValue("proxy.server", GenericValue("host:1"));
  store->RemoveValue("absent");  // nothing to remove
  store->RemoveValue("proxy.server");
  // proxy.server appears twice, once for being set and once for being removed. The repeated
  // "direct" and the absent key add nothing.
  EXPECT_EQ(
      (std::vector<std::string>{"proxy.mode", "proxy.server", "proxy.server"}),
      observer.changes);

  EXPECT_EQ("direct", store->GetValue("proxy.mode")->GetString());
  EXPECT_TRUE(store->GetValue("proxy")->is_dict());
  GenericValue::Dict values = store->GetValues();
  EXPECT_EQ("direct", *values.FindDict("proxy")->FindString("mode"));
  // Removing proxy.server leaves mode as the one entry.
  EXPECT_EQ(1u, values.FindDict("proxy")->size());

  store->RemoveObserver(&observer);
  EXPECT_FALSE(store->HasObservers());
  store->SetValue("x", GenericValue(1));
  // The count stays at 3 although x is new, because the observer was removed first.
  EXPECT_EQ(3u, observer.changes.size());
}

}  // namespace
}  // namespace engine

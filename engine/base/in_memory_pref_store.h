// InMemoryPrefStore: a persistent store that keeps its values in memory only.
// It serves as the command-line layer and as the user layer of in-memory
// (off-the-record) contexts. Values are nested by dotted name, as in a
// preference file. Ownership and threading as PrefStore.
#ifndef ENGINE_BASE_IN_MEMORY_PREF_STORE_H_
#define ENGINE_BASE_IN_MEMORY_PREF_STORE_H_

#include <string_view>

#include "engine/base/persistent_pref_store.h"
#include "engine/base/values.h"

namespace engine {

class InMemoryPrefStore : public PersistentPrefStore {
 public:
  InMemoryPrefStore();

  // PrefStore:
  const GenericValue* GetValue(std::string_view key) const override;
  GenericValue::Dict GetValues() const override;

  // WriteablePrefStore:
  void SetValue(std::string_view key, GenericValue value) override;
  void RemoveValue(std::string_view key) override;

  // PersistentPrefStore: there is nothing to read or write.
  PrefReadError ReadPrefs() override;
  PrefReadError GetReadError() const override;
  bool ReadOnly() const override;
  // The reply is posted to the calling sequence (or run at once when it has no
  // runner).
  void CommitPendingWrite(OnceClosure reply) override;
  using PersistentPrefStore::CommitPendingWrite;

 private:
  ~InMemoryPrefStore() override;

  GenericValue::Dict prefs_;
};

}  // namespace engine

#endif  // ENGINE_BASE_IN_MEMORY_PREF_STORE_H_

// DefaultPrefStore: the bottom layer, the registered default of every
// preference, keyed by the full preference name (not nested). Filled through
// PrefRegistry. Ownership and threading as PrefStore.
#ifndef ENGINE_BASE_DEFAULT_PREF_STORE_H_
#define ENGINE_BASE_DEFAULT_PREF_STORE_H_

#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "engine/base/pref_store.h"
#include "engine/base/values.h"

namespace engine {

class DefaultPrefStore : public PrefStore {
 public:
  using const_iterator =
      std::map<std::string, GenericValue, std::less<>>::const_iterator;

  DefaultPrefStore();

  // PrefStore:
  const GenericValue* GetValue(std::string_view key) const override;
  GenericValue::Dict GetValues() const override;

  // Adds the default of a newly registered preference; |key| must be new
  // (CHECKed).
  void SetDefaultValue(std::string_view key, GenericValue value);

  const_iterator begin() const { return defaults_.begin(); }
  const_iterator end() const { return defaults_.end(); }

 private:
  ~DefaultPrefStore() override;

  std::map<std::string, GenericValue, std::less<>> defaults_;
};

}  // namespace engine

#endif  // ENGINE_BASE_DEFAULT_PREF_STORE_H_

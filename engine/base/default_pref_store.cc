// The store of registered defaults.
#include "engine/base/default_pref_store.h"

#include <utility>

#include "engine/base/check.h"

namespace engine {

// Keeps the defaults in one ordered map under their full names. GetValue returns a pointer into
// that map, while GetValues clones each value into a dictionary nested by the dots in its name.
DefaultPrefStore::DefaultPrefStore() = default;
DefaultPrefStore::~DefaultPrefStore() = default;

const GenericValue* DefaultPrefStore::GetValue(std::string_view key) const {
  auto it = defaults_.find(key);
  return it == defaults_.end() ? nullptr : &it->second;
}

GenericValue::Dict DefaultPrefStore::GetValues() const {
  GenericValue::Dict values;
  for (const auto& [key, value] : defaults_)
    values.SetByDottedPath(key, value.Clone());
  return values;
}

void DefaultPrefStore::SetDefaultValue(std::string_view key,
                                       GenericValue value) {
  auto [it, inserted] =
      defaults_.try_emplace(std::string(key), std::move(value));
  // try_emplace never overwrites, so a duplicate stops here; observers are notified only once the
  // new value is readable.
  CHECK(inserted) << "preference registered twice: " << key;
  NotifyPrefValueChanged(key);
}

}  // namespace engine

// Layered lookup of preference values.
#include "engine/base/pref_value_store.h"

#include <utility>

#include "engine/base/check.h"

namespace engine {

namespace {

bool HasType(const GenericValue& value, GenericValue::Type type) {
  return value.type() == type || (type == GenericValue::Type::DOUBLE &&
                                  value.type() == GenericValue::Type::INTEGER);
}

}  // namespace

PrefValueStore::PrefValueStore(scoped_refptr<PrefStore> command_line_prefs,
                               scoped_refptr<PrefStore> extension_prefs,
                               scoped_refptr<PrefStore> user_prefs,
                               scoped_refptr<PrefStore> default_prefs,
                               ChangeCallback on_change)
    : on_change_(std::move(on_change)) {
  // OnPrefValueChanged dereferences this layer without a null test, unlike the others.
  CHECK(default_prefs);
  stores_[COMMAND_LINE_STORE] = std::move(command_line_prefs);
  stores_[EXTENSION_STORE] = std::move(extension_prefs);
  stores_[USER_STORE] = std::move(user_prefs);
  stores_[DEFAULT_STORE] = std::move(default_prefs);
  for (size_t i = 0; i < kStoreCount; ++i) {
    if (!stores_[i])
      continue;
    layer_observers_[i] =
        std::make_unique<LayerObserver>(this, static_cast<PrefStoreType>(i));
    stores_[i]->AddObserver(layer_observers_[i].get());
  }
}

// The stores are reference-counted and may outlive this object, while each observer holds a raw
// pointer back to it, so the observers are detached before the members are destroyed.
PrefValueStore::~PrefValueStore() {
  for (size_t i = 0; i < kStoreCount; ++i) {
    if (stores_[i])
      stores_[i]->RemoveObserver(layer_observers_[i].get());
  }
}

const GenericValue* PrefValueStore::GetValueFromStore(
    std::string_view name,
    GenericValue::Type type,
    PrefStoreType store) const {
  if (!stores_[store])
    return nullptr;
  const GenericValue* value = stores_[store]->GetValue(name);
  return value && HasType(*value, type) ? value : nullptr;
}

const GenericValue* PrefValueStore::GetValue(std::string_view name,
                                             GenericValue::Type type,
                                             PrefStoreType* origin) const {
  for (size_t i = 0; i < kStoreCount; ++i) {
    auto store = static_cast<PrefStoreType>(i);
    if (const GenericValue* value = GetValueFromStore(name, type, store)) {
      if (origin)
        *origin = store;
      return value;
    }
  }
  return nullptr;
}

void PrefValueStore::OnPrefValueChanged(PrefStoreType type,
                                        std::string_view key) {
  const GenericValue* default_value = stores_[DEFAULT_STORE]->GetValue(key);
  if (!default_value)
    return;  // not a registered preference: nobody can read it
  // Only layers above the changed one are asked: a change in USER_STORE (2) checks layers 0 and 1,
  // and a command-line change checks none. As in GetValue, a higher value of the wrong type does
  // not mask. Old and new values are not compared here.
  for (size_t i = 0; i < type; ++i) {
    if (GetValueFromStore(key, default_value->type(),
                          static_cast<PrefStoreType>(i)))
      return;  // masked by a higher layer
  }
  if (on_change_)
    on_change_.Run(key);
}

}  // namespace engine

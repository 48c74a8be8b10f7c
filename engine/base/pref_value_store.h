// PrefValueStore: the layers of preference values, from highest priority to
// lowest: command line, extensions, user, defaults. A preference's value is
// taken from the highest layer that holds a value of the preference's type; a
// value of another type (a hand-edited file, an old version's format) is passed
// over, so readers always get the registered type.
//
// Owned by PrefService. Threading: the stores' sequence.
#ifndef ENGINE_BASE_PREF_VALUE_STORE_H_
#define ENGINE_BASE_PREF_VALUE_STORE_H_

#include <array>
#include <cstddef>
#include <memory>
#include <string_view>

#include "engine/base/callback.h"
#include "engine/base/pref_store.h"
#include "engine/base/values.h"

namespace engine {

class PrefValueStore {
 public:
  // Highest priority first.
  enum PrefStoreType {
    COMMAND_LINE_STORE = 0,
    EXTENSION_STORE,
    USER_STORE,
    DEFAULT_STORE,
  };
  static constexpr size_t kStoreCount = DEFAULT_STORE + 1;

  // Runs with a preference name when its effective value may have changed: a
  // layer changed it and no higher layer holds a value that masks the change.
  using ChangeCallback = RepeatingCallback<void(std::string_view)>;

  // Null stores are absent layers, except |default_prefs| (CHECKed), whose
  // values also give each preference its type.
  PrefValueStore(scoped_refptr<PrefStore> command_line_prefs,
                 scoped_refptr<PrefStore> extension_prefs,
                 scoped_refptr<PrefStore> user_prefs,
                 scoped_refptr<PrefStore> default_prefs,
                 ChangeCallback on_change);
  PrefValueStore(const PrefValueStore&) = delete;
  PrefValueStore& operator=(const PrefValueStore&) = delete;
  ~PrefValueStore();

  // The value of |name| from the highest layer holding one of |type| (an
  // integer also serves a double preference), or null. *origin, when given, is
  // set to that layer.
  const GenericValue* GetValue(std::string_view name,
                               GenericValue::Type type,
                               PrefStoreType* origin = nullptr) const;
  // The value of |name| in one layer when it has |type| (as above), or null.
  const GenericValue* GetValueFromStore(std::string_view name,
                                        GenericValue::Type type,
                                        PrefStoreType store) const;

  PrefStore* GetStore(PrefStoreType type) const { return stores_[type].get(); }

 private:
  // Forwards one layer's changes with the layer's type.
  class LayerObserver : public PrefStore::Observer {
   public:
    LayerObserver(PrefValueStore* owner, PrefStoreType type)
        : owner_(owner), type_(type) {}
    void OnPrefValueChanged(std::string_view key) override {
      owner_->OnPrefValueChanged(type_, key);
    }

   private:
    PrefValueStore* const owner_;
    const PrefStoreType type_;
  };

  void OnPrefValueChanged(PrefStoreType type, std::string_view key);

  std::array<scoped_refptr<PrefStore>, kStoreCount> stores_;
  std::array<std::unique_ptr<LayerObserver>, kStoreCount> layer_observers_;
  ChangeCallback on_change_;
};

}  // namespace engine

#endif  // ENGINE_BASE_PREF_VALUE_STORE_H_

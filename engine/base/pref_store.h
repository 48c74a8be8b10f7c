// PrefStore: one layer of preference values (defaults, user file, command line,
// extensions), keyed by preference name, with observers told about every
// change.
//
// Ref counted: a store is shared by the PrefService that layers it and whoever
// fills it. Threading: one sequence (the UI thread's, in practice), which also
// owns the observers.
#ifndef ENGINE_BASE_PREF_STORE_H_
#define ENGINE_BASE_PREF_STORE_H_

#include <string_view>

#include "engine/base/observer_list.h"
#include "engine/base/ref_counted.h"
#include "engine/base/values.h"

namespace engine {

class PrefStore : public RefCounted<PrefStore> {
 public:
  class Observer {
   public:
    // The value under |key| was set, changed or removed.
    virtual void OnPrefValueChanged(std::string_view key) = 0;
    // The store finished its initial read; |succeeded| is false when it read
    // nothing usable.
    virtual void OnInitializationCompleted(bool succeeded) {}

   protected:
    virtual ~Observer() = default;
  };

  PrefStore(const PrefStore&) = delete;
  PrefStore& operator=(const PrefStore&) = delete;

  // Observers are not owned and must remove themselves before they go away.
  void AddObserver(Observer* observer);
  void RemoveObserver(Observer* observer);
  bool HasObservers() const;

  // False until a store that reads its values from somewhere has read them.
  virtual bool IsInitializationComplete() const;

  // The value under |key|, or null. Stores that keep nested dictionaries read
  // "a.b" as a path. The pointer is valid until the store changes.
  virtual const GenericValue* GetValue(std::string_view key) const = 0;
  // Every value, as one dictionary (nested by path where the store nests).
  virtual GenericValue::Dict GetValues() const = 0;

 protected:
  friend class RefCounted<PrefStore>;
  PrefStore();
  virtual ~PrefStore();

  void NotifyPrefValueChanged(std::string_view key);
  void NotifyInitializationCompleted(bool succeeded);

 private:
  ObserverList<Observer> observers_;
};

}  // namespace engine

#endif  // ENGINE_BASE_PREF_STORE_H_

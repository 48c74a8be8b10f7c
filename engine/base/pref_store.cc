// PrefStore's observer bookkeeping.
#include "engine/base/pref_store.h"

namespace engine {

// Passes notices from a derived store on to the observers registered here. The Notify methods are
// protected, so a store raises them itself after changing its values.
PrefStore::PrefStore() = default;
PrefStore::~PrefStore() = default;

void PrefStore::AddObserver(Observer* observer) {
  observers_.AddObserver(observer);
}

void PrefStore::RemoveObserver(Observer* observer) {
  observers_.RemoveObserver(observer);
}

bool PrefStore::HasObservers() const {
  return !observers_.empty();
}

// Suits stores with nothing to load; one that reads its values from elsewhere overrides this.
bool PrefStore::IsInitializationComplete() const {
  return true;
}

void PrefStore::NotifyPrefValueChanged(std::string_view key) {
  for (Observer& observer : observers_)
    observer.OnPrefValueChanged(key);
}

void PrefStore::NotifyInitializationCompleted(bool succeeded) {
  for (Observer& observer : observers_)
    observer.OnInitializationCompleted(succeeded);
}

}  // namespace engine

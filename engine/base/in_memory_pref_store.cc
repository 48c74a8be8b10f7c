// The in-memory preference store.
#include "engine/base/in_memory_pref_store.h"

#include <utility>

#include "engine/base/location.h"
#include "engine/base/sequenced_task_runner.h"

namespace engine {

// Serves preferences from one nested dictionary, prefs_, and notifies observers of a key after its
// value has changed; loading and committing have no storage to wait for.
InMemoryPrefStore::InMemoryPrefStore() = default;
InMemoryPrefStore::~InMemoryPrefStore() = default;

// The pointer leads into prefs_, so do not hold it across a later change.
const GenericValue* InMemoryPrefStore::GetValue(std::string_view key) const {
  return prefs_.FindByDottedPath(key);
}

GenericValue::Dict InMemoryPrefStore::GetValues() const {
  return prefs_.Clone();
}

void InMemoryPrefStore::SetValue(std::string_view key, GenericValue value) {
  // Compared before value is moved from; an equal value returns early and observers hear nothing.
  const GenericValue* old_value = prefs_.FindByDottedPath(key);
  if (old_value && *old_value == value)
    return;
  prefs_.SetByDottedPath(key, std::move(value));
  NotifyPrefValueChanged(key);
}

void InMemoryPrefStore::RemoveValue(std::string_view key) {
  if (prefs_.RemoveByDottedPath(key))
    NotifyPrefValueChanged(key);
}

PrefReadError InMemoryPrefStore::ReadPrefs() {
  return PrefReadError::kNone;
}

PrefReadError InMemoryPrefStore::GetReadError() const {
  return PrefReadError::kNone;
}

bool InMemoryPrefStore::ReadOnly() const {
  return false;
}

void InMemoryPrefStore::CommitPendingWrite(OnceClosure reply) {
  if (!reply)
    return;
  // Posting lets the caller finish before the reply runs; without a runner it runs inside this
  // call.
  if (SequencedTaskRunner::HasCurrentDefault())
    SequencedTaskRunner::GetCurrentDefault()->PostTask(FROM_HERE,
                                                       std::move(reply));
  else
    std::move(reply).Run();
}

}  // namespace engine

// WriteablePrefStore: a PrefStore whose values can be set and removed (the
// user, command-line and extension layers). Same ownership and threading as
// PrefStore.
#ifndef ENGINE_BASE_WRITEABLE_PREF_STORE_H_
#define ENGINE_BASE_WRITEABLE_PREF_STORE_H_

#include <string_view>

#include "engine/base/pref_store.h"
#include "engine/base/values.h"

namespace engine {

class WriteablePrefStore : public PrefStore {
 public:
  // Stores |value| under |key| and notifies the observers when it differs from
  // what was there.
  virtual void SetValue(std::string_view key, GenericValue value) = 0;
  // Removes the value under |key|, notifying the observers when there was one.
  virtual void RemoveValue(std::string_view key) = 0;

 protected:
  WriteablePrefStore() = default;
  ~WriteablePrefStore() override = default;
};

}  // namespace engine

#endif  // ENGINE_BASE_WRITEABLE_PREF_STORE_H_

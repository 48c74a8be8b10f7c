// PrefObserver: told when the effective value of an observed preference may
// have changed.
#ifndef ENGINE_BASE_PREF_OBSERVER_H_
#define ENGINE_BASE_PREF_OBSERVER_H_

#include <string_view>

namespace engine {

class PrefService;

class PrefObserver {
 public:
  virtual void OnPreferenceChanged(PrefService* service,
                                   std::string_view pref_name) = 0;

 protected:
  virtual ~PrefObserver() = default;
};

}  // namespace engine

#endif  // ENGINE_BASE_PREF_OBSERVER_H_

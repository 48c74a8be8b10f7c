// Counting injected failures down.
#include "engine/os/os_failure_injection.h"

namespace engine {

// Keeps a countdown per call that Fail arms and ShouldFail spends; an absent entry means no
// failure.
void OsFailureInjector::Fail(OsFailingCall call, int times) {
  if (times == 0) {
    remaining_.erase(call);
    return;
  }
  remaining_[call] = times < 0 ? kAlways : times;
}

void OsFailureInjector::Clear() {
  remaining_.clear();
}

bool OsFailureInjector::ShouldFail(OsFailingCall call) {
  auto it = remaining_.find(call);
  if (it == remaining_.end())
    return false;
  // A countdown of 2 fails twice; kAlways is never decremented.
  if (it->second != kAlways && --it->second == 0)
    remaining_.erase(it);
  return true;
}

}  // namespace engine

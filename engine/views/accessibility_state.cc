// The process's accessibility state and its observers.
#include "engine/views/accessibility_state.h"

#include "engine/base/no_destructor.h"
#include "engine/base/observer_list.h"

namespace engine {
namespace {

// Holds one process-wide flag and tells the registered observers when a call really changes it.
bool g_native_api_support = false;

// Built on first use and never destroyed, so it stays usable during process exit.
ObserverList<AccessibilityState::Observer>& Observers() {
  static NoDestructor<ObserverList<AccessibilityState::Observer>> observers;
  return *observers;
}

}  // namespace

// static
bool AccessibilityState::HasNativeApiSupport() {
  return g_native_api_support;
}

// static
void AccessibilityState::SetNativeApiSupport(bool on) {
  if (on == g_native_api_support)
    return;
  // Stored before the loop so that an observer asking HasNativeApiSupport from its callback reads
  // the new value.
  g_native_api_support = on;
  for (Observer& observer : Observers())
    observer.OnAccessibilityStateChanged();
}

// static
void AccessibilityState::AddObserver(Observer* observer) {
  Observers().AddObserver(observer);
}

// static
void AccessibilityState::RemoveObserver(Observer* observer) {
  Observers().RemoveObserver(observer);
}

}  // namespace engine

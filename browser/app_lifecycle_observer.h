// AppLifecycleObserver: the notifications of the application's life (launch,
// quit requests, windows gone, shutdown) that AppLifecycle fans out.
#ifndef BROWSER_APP_LIFECYCLE_OBSERVER_H_
#define BROWSER_APP_LIFECYCLE_OBSERVER_H_

#include "engine/base/values.h"

namespace vornelle {

// Registered with AppLifecycle::AddObserver; every call comes on the UI
// thread. The declaration order is part of the interface: keep it.
//
// A prevent flag is false on entry and shared by every observer of one
// notification: each observer is still called, and any of them can set it to
// true to stop the step.
class AppLifecycleObserver {
 public:
  virtual ~AppLifecycleObserver() = default;

  // A quit was asked for (AppLifecycle::Quit); the windows close next.
  virtual void QuitRequested(bool* prevent) {}
  // Every window has closed (or there was none); shutdown comes next.
  virtual void QuitConfirming(bool* prevent) {}
  // The last window closed while no quit was under way. Whether to quit then
  // is the application's decision.
  virtual void LastWindowClosed() {}
  // Shutdown has begun; the main loop ends after the current task.
  virtual void ShuttingDown() {}

  // Reserved: no code of the runtime calls these.
  virtual void ReservedNotification0() {}
  virtual void ReservedNotification1() {}
  virtual void ReservedNotification2() {}

  virtual void LaunchWillFinish() {}
  // The application is ready; `launch_info` is the observer's own copy.
  virtual void LaunchFinished(engine::GenericValue::Dict launch_info) {}
  virtual void AccessibilitySupportChanged() {}
  virtual void MainLoopAboutToRun() {}
  virtual void ThreadsAboutToStart() {}
};

}  // namespace vornelle

#endif  // BROWSER_APP_LIFECYCLE_OBSERVER_H_

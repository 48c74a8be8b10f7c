// AppLifecycle: the main process's record of where the application stands
// (launching, ready, quitting, shutting down), the quit road, and the
// application-wide values several script modules share.
#ifndef BROWSER_APP_LIFECYCLE_H_
#define BROWSER_APP_LIFECYCLE_H_

#include <memory>
#include <string>

#include "browser/ui/window_list_observer.h"
#include "common/api/app_lifecycle_hooks.h"
#include "common/app_lifecycle_probe.h"
#include "engine/base/callback.h"
#include "engine/base/cancelable_task_tracker.h"
#include "engine/base/observer_list.h"
#include "engine/base/values.h"
#include "engine/views/accessibility_state.h"
#include "v8-forward.h"
#include "v8-local-handle.h"

namespace vornelle {

class AppLifecycleObserver;
class ScriptPromiseBase;
class ShellWindow;
class TaskbarController;

// One per main process, owned by the browser main parts; created, used and
// destroyed on the UI thread (which needs a default task runner). While it
// lives it is AppLifecycle::Get(), the process's AppLifecycleHooks and its
// AppLifecycleProbe, and it observes the window list and the accessibility
// state (a change becomes NotifyAccessibilitySupportChanged).
//
// The quit road: Quit() asks the observers (QuitRequested), closes every
// window (any may refuse, which cancels the quit), then
// ConfirmQuitAndShutdown() asks the observers once more (QuitConfirming) and
// BeginShutdown() notifies ShuttingDown and posts the main loop's quit closure.
// Quitting does not wait for the application to be ready.
class AppLifecycle : public WindowListObserver,
                     public AppLifecycleHooks,
                     public AppLifecycleProbe,
                     public engine::AccessibilityState::Observer {
 public:
  AppLifecycle();
  AppLifecycle(const AppLifecycle&) = delete;
  AppLifecycle& operator=(const AppLifecycle&) = delete;
  ~AppLifecycle() override;

  // The process's lifecycle object; null before the main parts create it and
  // after they destroy it.
  static AppLifecycle* Get();

  // Observers are not owned. One added during a notification receives that
  // notification too; one removed during it is not called any more. Adding
  // the same observer twice is a programming error.
  void AddObserver(AppLifecycleObserver* observer);
  void RemoveObserver(AppLifecycleObserver* observer);

  // AppLifecycleHooks:
  bool IsReady() const override;
  // The name override when not empty, else the executable's product name.
  std::string GetName() const override;
  // The version override when not empty, else the executable's version.
  std::string GetVersion() const override;
  // The locale the browser client serves pages in ("" before it is chosen).
  std::string GetApplicationLocale() const override;

  bool IsQuitting() const { return quitting_; }
  // AppLifecycleProbe:
  bool IsShuttingDown() const override;

  // Starts the quit road; does nothing while a quit is under way.
  void Quit();
  // The process is exiting (its script called process.exit or died of an
  // uncaught exception): shutdown begins at once, also in the middle of a
  // quit road, without asking the observers or the windows; does nothing once
  // shutdown has begun.
  void ShutDownForExit();
  // Focuses the first window, in window-list order, that is visible.
  void FocusFirstVisibleWindow();

  // An empty text restores the fallback.
  void SetName(const std::string& name);
  void SetVersion(const std::string& version);

  // The promise that settles (with undefined) when the application is ready;
  // made in `isolate`'s current context on the first call, the same promise
  // on every later one. Already resolved when asked for after launch.
  v8::Local<v8::Promise> GetReadyPromise(v8::Isolate* isolate);

  // Ends the main loop once shutdown begins: held until then (replacing any
  // held before), or posted at once when shutdown has already begun.
  void SetMainLoopQuitClosure(engine::OnceClosure quit_closure);

  // Start-up steps of the browser main parts, in the order they call them.
  void NotifyThreadsAboutToStart();
  void NotifyLaunchWillFinish();
  // Creates the user-data directory (failure ignored), becomes ready,
  // resolves the ready promise, then notifies the observers.
  void NotifyLaunchFinished(engine::GenericValue::Dict launch_info);
  void NotifyMainLoopAboutToRun();
  void NotifyAccessibilitySupportChanged();
  // engine::AccessibilityState::Observer:
  void OnAccessibilityStateChanged() override;

  // The window list's reports (WindowListObserver forwards to these).
  void WindowCloseCancelled(ShellWindow* window);
  void LastWindowClosed();

  // The last badge count the desktop integration set.
  int badge_count() const { return badge_count_; }
  void set_badge_count(int count) { badge_count_ = count; }

  // Replaced whole by the about-panel setter.
  const engine::GenericValue::Dict& about_panel_options() const {
    return about_panel_options_;
  }
  void set_about_panel_options(engine::GenericValue::Dict options) {
    about_panel_options_ = std::move(options);
  }

  TaskbarController* taskbar() { return taskbar_.get(); }

 private:
  // WindowListObserver:
  void OnWindowCloseCancelled(ShellWindow* window) override;
  void OnAllWindowsClosed() override;

  // True when no observer prevented the quit.
  bool NotifyQuitRequested();
  void ConfirmQuitAndShutdown();
  void BeginShutdown();
  void PostQuitClosure(engine::OnceClosure quit_closure);

  bool quitting_ = false;
  engine::ObserverList<AppLifecycleObserver> observers_;
  // Tasks it tracks are cancelled when the lifecycle goes.
  engine::CancelableTaskTracker task_tracker_;
  bool ready_ = false;
  bool shutting_down_ = false;
  engine::OnceClosure main_loop_quit_closure_;
  int badge_count_ = 0;
  std::unique_ptr<ScriptPromiseBase> ready_promise_;
  engine::GenericValue::Dict about_panel_options_;
  std::unique_ptr<TaskbarController> taskbar_;
};

}  // namespace vornelle

#endif  // BROWSER_APP_LIFECYCLE_H_

// The application lifecycle: the quit road, the start-up notifications, the
// ready promise and the name and version overrides.
#include "browser/app_lifecycle.h"

#include <utility>

#include "browser/app_lifecycle_observer.h"
#include "browser/embedder_browser_client.h"
#include "browser/ui/shell_window.h"
#include "browser/ui/window_list.h"
#include "browser/win/taskbar_controller.h"
#include "common/api/application_identity.h"
#include "common/script_promise_base.h"
#include "engine/base/base_paths.h"
#include "engine/base/bind.h"
#include "engine/base/file_util.h"
#include "engine/base/location.h"
#include "engine/base/native_path.h"
#include "engine/base/path_service.h"
#include "engine/base/process_wide.h"
#include "engine/base/single_thread_task_runner.h"
#include "engine/base/thread_restrictions.h"
#include "v8.h"

namespace vornelle {

namespace {

// UI thread only.
engine::RegisteredInstance<AppLifecycle> g_lifecycle;

}  // namespace

// The taskbar controller and the other members exist before the body publishes `this`, so a report
// arriving through one of these registrations meets a fully built object.
AppLifecycle::AppLifecycle() : taskbar_(std::make_unique<TaskbarController>()) {
  g_lifecycle.Register(this, "AppLifecycle");
  WindowList::AddObserver(this);
  SetAppLifecycleHooks(this);
  SetAppLifecycleProbe(this);
  engine::AccessibilityState::AddObserver(this);
}

// Undoes the constructor's registrations in reverse order. This happens before the members are
// destroyed, so no report can reach an object that is half gone.
AppLifecycle::~AppLifecycle() {
  engine::AccessibilityState::RemoveObserver(this);
  SetAppLifecycleProbe(nullptr);
  SetAppLifecycleHooks(nullptr);
  WindowList::RemoveObserver(this);
  g_lifecycle.Unregister(this);
}

// static
AppLifecycle* AppLifecycle::Get() {
  return g_lifecycle.GetIfExists();
}

void AppLifecycle::AddObserver(AppLifecycleObserver* observer) {
  observers_.AddObserver(observer);
}

void AppLifecycle::RemoveObserver(AppLifecycleObserver* observer) {
  observers_.RemoveObserver(observer);
}

bool AppLifecycle::IsReady() const {
  return ready_;
}

bool AppLifecycle::IsShuttingDown() const {
  return shutting_down_;
}

std::string AppLifecycle::GetName() const {
  // Linux executables carry no version resource: the product name stands in.
  return GetApplicationName();
}

std::string AppLifecycle::GetVersion() const {
  return GetApplicationVersion();
}

std::string AppLifecycle::GetApplicationLocale() const {
  EmbedderBrowserClient* client = EmbedderBrowserClient::Get();
  // An empty locale also stands for having no browser client yet.
  return client ? client->GetApplicationLocale() : std::string();
}

void AppLifecycle::SetName(const std::string& name) {
  // This is a reference to the shared override itself, not a copy. Assigning through it is what
  // changes the name, and a caller may pass that same string back, which the address test turns
  // into a no-op.
  std::string& override_name = GetApplicationNameOverride();
  if (&name != &override_name)
    override_name = name;
}

void AppLifecycle::SetVersion(const std::string& version) {
  std::string& override_version = GetApplicationVersionOverride();
  if (&version != &override_version)
    override_version = version;
}

void AppLifecycle::Quit() {
  if (quitting_)
    return;
  // Must be set before the windows close: LastWindowClosed() reads it to tell a quit from the user
  // simply closing the last window.
  quitting_ = NotifyQuitRequested();
  if (!quitting_)
    return;
  // With no window open there would be no last-window report to continue the quit, so that case
  // goes straight to the confirmation below.
  if (!WindowList::IsEmpty()) {
    // The road goes on from LastWindowClosed(), or stops at
    // WindowCloseCancelled().
    WindowList::CloseAllWindows();
    return;
  }
  ConfirmQuitAndShutdown();
}

// The observers share one flag and the loop does not stop at the first refusal, so later observers
// are asked even when the quit is already prevented.
bool AppLifecycle::NotifyQuitRequested() {
  bool prevent = false;
  for (AppLifecycleObserver& observer : observers_)
    observer.QuitRequested(&prevent);
  return !prevent;
}

void AppLifecycle::ConfirmQuitAndShutdown() {
  // An exit may have begun shutdown while the windows were still closing. The last window's report
  // then arrives with quitting_ set, and without this test the observers would be asked about a
  // quit that is already decided.
  if (shutting_down_)
    return;
  bool prevent = false;
  for (AppLifecycleObserver& observer : observers_)
    observer.QuitConfirming(&prevent);
  // Clearing quitting_ lets a later Quit() start again from the first question; left set, it would
  // make each later call return at once.
  if (prevent) {
    // The windows that closed stay closed.
    quitting_ = false;
    return;
  }
  BeginShutdown();
}

void AppLifecycle::ShutDownForExit() {
  BeginShutdown();
}

// The common end of a confirmed quit and of ShutDownForExit(). Both flags are set before the
// observers hear of it, so a nested call returns at the guard, and the exit path, which may never
// have passed through Quit(), also reports IsQuitting().
void AppLifecycle::BeginShutdown() {
  if (shutting_down_)
    return;
  shutting_down_ = true;
  quitting_ = true;
  for (AppLifecycleObserver& observer : observers_)
    observer.ShuttingDown();
  // The closure is moved out and so posted once. If none has been set yet,
  // SetMainLoopQuitClosure() posts it on arrival.
  if (main_loop_quit_closure_)
    PostQuitClosure(std::move(main_loop_quit_closure_));
}

void AppLifecycle::PostQuitClosure(engine::OnceClosure quit_closure) {
  // As a task: the main loop ends after the current task, never inside a
  // notification.
  engine::SingleThreadTaskRunner::GetCurrentDefault()->PostTask(
      FROM_HERE, std::move(quit_closure));
}

void AppLifecycle::SetMainLoopQuitClosure(engine::OnceClosure quit_closure) {
  // Covers a shutdown that begins before the main loop is set up: storing the closure then would
  // leave it unused, since BeginShutdown() does its work only once.
  if (shutting_down_) {
    PostQuitClosure(std::move(quit_closure));
    return;
  }
  main_loop_quit_closure_ = std::move(quit_closure);
}

void AppLifecycle::FocusFirstVisibleWindow() {
  for (ShellWindow* window : WindowList::GetWindows()) {
    // Hidden windows are passed over; when none is visible, the focus stays where it is.
    if (window->IsVisible()) {
      window->Focus(true);
      return;
    }
  }
}

v8::Local<v8::Promise> AppLifecycle::GetReadyPromise(v8::Isolate* isolate) {
  // Made only when first asked for. Asked before launch, the promise is resolved later by
  // NotifyLaunchFinished(); asked after it, ready_ is already true and the promise is resolved
  // here, as that notification has passed.
  if (!ready_promise_) {
    ready_promise_ = std::make_unique<ScriptPromiseBase>(isolate);
    if (ready_)
      ready_promise_->ResolveWithUndefined();
  }
  return ready_promise_->GetHandle();
}

void AppLifecycle::NotifyThreadsAboutToStart() {
  for (AppLifecycleObserver& observer : observers_)
    observer.ThreadsAboutToStart();
}

void AppLifecycle::NotifyLaunchWillFinish() {
  for (AppLifecycleObserver& observer : observers_)
    observer.LaunchWillFinish();
}

void AppLifecycle::NotifyLaunchFinished(
    engine::GenericValue::Dict launch_info) {
  {
    // Creating the directory touches the disk, which this thread may otherwise not do; the inner
    // block ends the permission before any observer runs.
    engine::ScopedAllowBlocking allow_blocking;
    engine::NativePath user_data;
    // A directory that cannot be made is not fatal: whoever writes there
    // reports its own failure.
    if (engine::PathService::Get(engine::DIR_USER_DATA, &user_data))
      engine::CreateDirectory(user_data);
  }
  // Set before the promise and the observers are served, so code they run sees IsReady() as true,
  // and a promise first requested from LaunchFinished() comes back resolved.
  ready_ = true;
  if (ready_promise_)
    ready_promise_->ResolveWithUndefined();
  // Each observer receives its own copy, so one that consumes or changes the launch info does not
  // affect the next.
  for (AppLifecycleObserver& observer : observers_)
    observer.LaunchFinished(launch_info.Clone());
}

void AppLifecycle::NotifyMainLoopAboutToRun() {
  for (AppLifecycleObserver& observer : observers_)
    observer.MainLoopAboutToRun();
}

void AppLifecycle::NotifyAccessibilitySupportChanged() {
  for (AppLifecycleObserver& observer : observers_)
    observer.AccessibilitySupportChanged();
}

void AppLifecycle::OnAccessibilityStateChanged() {
  NotifyAccessibilitySupportChanged();
}

// Leaves the windows that have already closed as they are. The remaining ones closing later count
// as an ordinary close, not as the rest of this quit.
void AppLifecycle::WindowCloseCancelled(ShellWindow* window) {
  // One window that stays cancels the whole quit.
  if (quitting_)
    quitting_ = false;
}

// During a quit the report only carries the quit on: the observers are not told
// LastWindowClosed(), even if one of them then refuses the confirmation. Otherwise they are told,
// and nothing here quits by itself.
void AppLifecycle::LastWindowClosed() {
  if (quitting_) {
    ConfirmQuitAndShutdown();
    return;
  }
  for (AppLifecycleObserver& observer : observers_)
    observer.LastWindowClosed();
}

void AppLifecycle::OnWindowCloseCancelled(ShellWindow* window) {
  WindowCloseCancelled(window);
}

void AppLifecycle::OnAllWindowsClosed() {
  LastWindowClosed();
}

}  // namespace vornelle

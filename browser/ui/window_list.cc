// The process-wide window vector and observer list.
#include "browser/ui/window_list.h"

#include <algorithm>

#include "browser/ui/shell_window.h"
#include "browser/ui/window_list_observer.h"
#include "engine/base/no_destructor.h"
#include "engine/base/observer_list.h"
#include "engine/base/weak_ptr.h"

namespace vornelle {

namespace {

WindowList::WindowVector& Windows() {
  static engine::NoDestructor<WindowList::WindowVector> windows;
  return *windows;
}

// Created once (a function-local static is initialised thread-safely), never
// destroyed. The list skips an observer removed during a walk.
engine::ObserverList<WindowListObserver>& Observers() {
  static engine::NoDestructor<engine::ObserverList<WindowListObserver>>
      observers;
  return *observers;
}

}  // namespace

// static
WindowList::WindowVector WindowList::GetWindows() {
  return Windows();
}

// static
bool WindowList::IsEmpty() {
  return Windows().empty();
}

// static
void WindowList::AddWindow(ShellWindow* window) {
  Windows().push_back(window);
}

// static
void WindowList::RemoveWindow(ShellWindow* window) {
  WindowVector& windows = Windows();
  windows.erase(std::remove(windows.begin(), windows.end(), window),
                windows.end());
  if (!windows.empty())
    return;
  for (WindowListObserver& observer : Observers())
    observer.OnAllWindowsClosed();
}

// static
void WindowList::NotifyWindowCloseCancelled(ShellWindow* window) {
  for (WindowListObserver& observer : Observers())
    observer.OnWindowCloseCancelled(window);
}

// static
void WindowList::AddObserver(WindowListObserver* observer) {
  Observers().AddObserver(observer);
}

// static
void WindowList::RemoveObserver(WindowListObserver* observer) {
  Observers().RemoveObserver(observer);
}

// static
void WindowList::CloseAllWindows() {
  // Closing a window may destroy it or others, remove them from the list and
  // run observers that close more windows: walk weak references taken before
  // the first close.
  std::vector<engine::WeakPtr<ShellWindow>> windows;
  for (ShellWindow* window : Windows())
    windows.push_back(window->GetWeakPtr());
  for (const engine::WeakPtr<ShellWindow>& window : windows) {
    if (window && !window->IsClosed())
      window->Close();
  }
}

}  // namespace vornelle

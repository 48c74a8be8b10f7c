// WindowListObserver: what the process-wide window list reports about the main
// process's native windows as a whole.
#ifndef BROWSER_UI_WINDOW_LIST_OBSERVER_H_
#define BROWSER_UI_WINDOW_LIST_OBSERVER_H_

namespace vornelle {

class ShellWindow;

// Registered with WindowList::AddObserver and called on the UI thread. The
// list does not own its observers: remove yourself before you are destroyed.
class WindowListObserver {
 public:
  virtual ~WindowListObserver() = default;

  // `window` was asked to close and refused (one of its observers or its page
  // vetoed the close); it stays in the list.
  virtual void OnWindowCloseCancelled(ShellWindow* window) {}

  // The list has just become empty (also when a removal leaves it empty
  // again).
  virtual void OnAllWindowsClosed() {}
};

}  // namespace vornelle

#endif  // BROWSER_UI_WINDOW_LIST_OBSERVER_H_

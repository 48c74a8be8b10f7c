// WindowList: the process-wide register of the main process's native windows,
// where the rest of the runtime learns that the last window has gone or that a
// window refused to close.
#ifndef BROWSER_UI_WINDOW_LIST_H_
#define BROWSER_UI_WINDOW_LIST_H_

#include <vector>

namespace vornelle {

class ShellWindow;
class WindowListObserver;

// Static operations over two process-wide objects created on first use and
// never destroyed: the windows (non-owning pointers, in order of addition)
// and the observers. UI thread only.
class WindowList {
 public:
  using WindowVector = std::vector<ShellWindow*>;

  WindowList() = delete;

  // A copy, in list order: walking it stays safe while windows come and go.
  static WindowVector GetWindows();
  static bool IsEmpty();

  // Duplicates are not prevented. Called by ShellWindow's constructor.
  static void AddWindow(ShellWindow* window);
  // Erases every entry equal to `window`, keeping the others' order; then, if
  // no window is left, tells every observer that all windows are closed (also
  // when `window` was not listed).
  static void RemoveWindow(ShellWindow* window);

  // Tells every observer that `window` refused to close.
  static void NotifyWindowCloseCancelled(ShellWindow* window);

  // Observers are not owned; adding one twice is a programming error. An
  // observer removed during a notification is not called by it any more.
  static void AddObserver(WindowListObserver* observer);
  static void RemoveObserver(WindowListObserver* observer);

  // Asks every listed window that is still open to close, in list order. A
  // window destroyed by an earlier window's close is skipped; one that vetoes
  // stays listed and reports through NotifyWindowCloseCancelled().
  static void CloseAllWindows();
};

}  // namespace vornelle

#endif  // BROWSER_UI_WINDOW_LIST_H_

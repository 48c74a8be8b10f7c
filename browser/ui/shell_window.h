// ShellWindow: the main process's native window as the window list and the
// application lifecycle see it (close, focus, visibility and the reports of a
// close that happened or was refused).
#ifndef BROWSER_UI_SHELL_WINDOW_H_
#define BROWSER_UI_SHELL_WINDOW_H_

#include "engine/base/weak_ptr.h"

namespace vornelle {

// Lives on the UI thread. Construction lists the window in WindowList; the
// window leaves the list when it reports that it closed
// (NotifyWindowClosed()), at the latest when it is destroyed. Who owns a
// window is its kind's business (the browser window owns itself).
class ShellWindow {
 public:
  ShellWindow();
  ShellWindow(const ShellWindow&) = delete;
  ShellWindow& operator=(const ShellWindow&) = delete;
  virtual ~ShellWindow();

  // Asks the window to close. It may close at once (and even be destroyed
  // before this returns), later, or refuse (NotifyWindowCloseCancelled()).
  virtual void Close() = 0;
  virtual void Focus(bool focus) = 0;
  virtual bool IsVisible() const = 0;

  // True once NotifyWindowClosed() ran.
  bool IsClosed() const { return is_closed_; }

  // The window has closed: marks it closed (once) and removes it from the
  // window list. Runs from the window's close path and from its destruction.
  void NotifyWindowClosed();
  // A request to close was refused; the window list's observers hear of it.
  void NotifyWindowCloseCancelled();

  engine::WeakPtr<ShellWindow> GetWeakPtr() const {
    return weak_factory_.GetWeakPtr();
  }

 private:
  bool is_closed_ = false;
  engine::WeakPtrFactory<ShellWindow> weak_factory_{this};
};

}  // namespace vornelle

#endif  // BROWSER_UI_SHELL_WINDOW_H_

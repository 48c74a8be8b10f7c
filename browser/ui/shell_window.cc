// The window-list side of every native window.
#include "browser/ui/shell_window.h"

#include "browser/ui/window_list.h"

namespace vornelle {

ShellWindow::ShellWindow() {
  WindowList::AddWindow(this);
}

ShellWindow::~ShellWindow() {
  NotifyWindowClosed();
}

void ShellWindow::NotifyWindowClosed() {
  if (is_closed_)
    return;
  is_closed_ = true;
  WindowList::RemoveWindow(this);
}

void ShellWindow::NotifyWindowCloseCancelled() {
  WindowList::NotifyWindowCloseCancelled(this);
}

}  // namespace vornelle

// The runtime's desktop window host: the message pre-handler.
#include "browser/win/shell_desktop_window_tree_host.h"

namespace vornelle {

ShellDesktopWindowTreeHost::ShellDesktopWindowTreeHost(WindowMessageHook* hook)
    : hook_(hook) {}

ShellDesktopWindowTreeHost::~ShellDesktopWindowTreeHost() = default;

bool ShellDesktopWindowTreeHost::PreHandleMessage(uint32_t message,
                                                  engine::OsWParam wparam,
                                                  engine::OsLParam lparam,
                                                  engine::OsLResult* result) {
  return hook_ && hook_->PreHandleMessage(message, wparam, lparam, result);
}

}  // namespace vornelle

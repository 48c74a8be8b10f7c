// The shell's app-bar answers from the bars a test placed.
#include "engine/os/os_app_bars.h"

#include "engine/os/os_window_table.h"

namespace engine {

// Answers the shell's app-bar message from state placed through the setters, and asks the window
// table about the windows behind it: whether a bar still exists, and where the taskbar is.
OsAppBars::OsAppBars(OsWindowTable* table) : table_(table) {}
OsAppBars::~OsAppBars() = default;

uintptr_t OsAppBars::Message(uint32_t message, OsAppBarData* data) const {
  // Applies to ABM_GETSTATE too, although its answer takes nothing from the record.
  if (!data || data->size != kOsAppBarDataSize)
    return 0;
  switch (message) {
    case ABM_GETAUTOHIDEBAR: {
      auto it = autohide_bars_.find(data->edge);
      // Destroying a bar's window does not erase its entry here, so the handle is checked on each
      // query.
      if (it == autohide_bars_.end() || !table_->IsWindow(it->second))
        return 0;
      return it->second;
    }
    case ABM_GETSTATE:
      return taskbar_state_;
    case ABM_GETTASKBARPOS: {
      const OsWindowHandle taskbar =
          table_->FindWindow(kOsTaskbarWindowClass, std::nullopt);
      if (!taskbar)
        return 0;
      const Rect bounds = table_->GetWindowRect(taskbar);
      data->window = taskbar;
      data->edge = taskbar_edge_;
      data->rect = {bounds.x(), bounds.y(), bounds.right(), bounds.bottom()};
      return 1;
    }
    default:
      return 0;
  }
}

void OsAppBars::SetAutohideBar(uint32_t edge, OsWindowHandle bar) {
  if (bar)
    autohide_bars_[edge] = bar;
  else
    autohide_bars_.erase(edge);
}

}  // namespace engine

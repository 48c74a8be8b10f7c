// Popups of script menus in script windows.
#include "browser/api/js_menu_views.h"

#include <utility>

#include "browser/api/js_window.h"
#include "browser/ui/shell_window_views.h"

namespace vornelle {

JsMenuViews::JsMenuViews(v8::Isolate* isolate)
    : JsMenu(isolate), popups_(std::make_unique<WindowPopupMenus>(model())) {}

JsMenuViews::~JsMenuViews() {
  // The runners close without calling back, before the model goes.
  popups_.reset();
}

void JsMenuViews::ShowPopup(JsWindow* window,
                            int32_t x,
                            int32_t y,
                            int32_t positioning_item,
                            engine::MenuSourceType source_type,
                            engine::OnceClosure closed) {
  if (!window || !window->window())
    return;
  // Only both coordinates place the menu; otherwise it opens at the pointer.
  engine::Point point(-1, -1);
  if (x != -1 && y != -1)
    point = engine::Point(x, y);
  popups_->PopupAt(window->window(), window->id(), point, source_type,
                   KeepAliveUntilRun(std::move(closed)));
}

void JsMenuViews::ClosePopup(int32_t window_id) {
  if (window_id == -1)
    popups_->CancelAll();
  else
    popups_->Cancel(window_id);
}

}  // namespace vornelle

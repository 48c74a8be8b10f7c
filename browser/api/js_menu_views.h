// JsMenuViews: the menu object the Menu constructor makes on the views
// toolkit. It adds the popups: one menu runner per window, kept by window id.
#ifndef BROWSER_API_JS_MENU_VIEWS_H_
#define BROWSER_API_JS_MENU_VIEWS_H_

#include <memory>

#include "browser/api/js_menu.h"
#include "browser/ui/window_popup_menus.h"

namespace vornelle {

// Owned like JsMenu (by its wrapper); its runners go before the model does.
// UI thread only.
class JsMenuViews : public JsMenu {
 public:
  explicit JsMenuViews(v8::Isolate* isolate);
  ~JsMenuViews() override;

  const WindowPopupMenus& popups() const { return *popups_; }

  // JsMenu:
  void ShowPopup(JsWindow* window,
                 int32_t x,
                 int32_t y,
                 int32_t positioning_item,
                 engine::MenuSourceType source_type,
                 engine::OnceClosure closed) override;
  void ClosePopup(int32_t window_id) override;

 private:
  std::unique_ptr<WindowPopupMenus> popups_;
};

}  // namespace vornelle

#endif  // BROWSER_API_JS_MENU_VIEWS_H_

// AccessibilityPageController: the controller of the built-in accessibility
// inspection page.
#ifndef BROWSER_ACCESSIBILITY_PAGE_CONTROLLER_H_
#define BROWSER_ACCESSIBILITY_PAGE_CONTROLLER_H_

#include "engine/content/browser/web_ui_controller.h"

namespace vornelle {

// Stand-in until the developer-tools host exists: it will serve the page's
// data (the accessibility trees of the open pages). Owned by its WebUi; UI
// thread.
class AccessibilityPageController final : public engine::WebUiController {
 public:
  explicit AccessibilityPageController(engine::WebUi* web_ui);
  ~AccessibilityPageController() override;
};

}  // namespace vornelle

#endif  // BROWSER_ACCESSIBILITY_PAGE_CONTROLLER_H_

// The accessibility inspection page's controller (a stand-in).
#include "browser/accessibility_page_controller.h"

namespace vornelle {

AccessibilityPageController::AccessibilityPageController(engine::WebUi* web_ui)
    : engine::WebUiController(web_ui) {}

AccessibilityPageController::~AccessibilityPageController() = default;

}  // namespace vornelle

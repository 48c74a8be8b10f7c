// The developer-tools front end's controller (a stand-in).
#include "browser/devtools_web_ui_controller.h"

namespace vornelle {

DevToolsWebUiController::DevToolsWebUiController(
    engine::BrowserContext* browser_context,
    engine::WebUi* web_ui)
    : engine::WebUiController(web_ui), browser_context_(browser_context) {}

DevToolsWebUiController::~DevToolsWebUiController() = default;

}  // namespace vornelle

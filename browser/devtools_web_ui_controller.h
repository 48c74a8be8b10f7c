// DevToolsWebUiController: the controller of the built-in developer-tools
// front-end pages.
#ifndef BROWSER_DEVTOOLS_WEB_UI_CONTROLLER_H_
#define BROWSER_DEVTOOLS_WEB_UI_CONTROLLER_H_

#include "engine/content/browser/web_ui_controller.h"

namespace engine {
class BrowserContext;
}

namespace vornelle {

// Stand-in until the developer-tools host exists: it will register the data
// sources that serve the front end's resources for |browser_context|. Owned
// by its WebUi; UI thread. |browser_context| outlives it.
class DevToolsWebUiController final : public engine::WebUiController {
 public:
  DevToolsWebUiController(engine::BrowserContext* browser_context,
                          engine::WebUi* web_ui);
  ~DevToolsWebUiController() override;

  engine::BrowserContext* browser_context() const { return browser_context_; }

 private:
  engine::BrowserContext* const browser_context_;
};

}  // namespace vornelle

#endif  // BROWSER_DEVTOOLS_WEB_UI_CONTROLLER_H_

// WebUiController: the embedder's logic behind one built-in page.
#ifndef ENGINE_CONTENT_BROWSER_WEB_UI_CONTROLLER_H_
#define ENGINE_CONTENT_BROWSER_WEB_UI_CONTROLLER_H_

namespace engine {

class WebUi;

// Made by a WebUiControllerFactory for a WebUi, which then owns it; UI
// thread. |web_ui| outlives the controller.
class WebUiController {
 public:
  explicit WebUiController(WebUi* web_ui) : web_ui_(web_ui) {}
  WebUiController(const WebUiController&) = delete;
  WebUiController& operator=(const WebUiController&) = delete;
  virtual ~WebUiController() = default;

  WebUi* web_ui() const { return web_ui_; }

 private:
  WebUi* const web_ui_;
};

}  // namespace engine

#endif  // ENGINE_CONTENT_BROWSER_WEB_UI_CONTROLLER_H_

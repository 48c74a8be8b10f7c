// EmbedderWebUiControllerFactory: which URLs are the runtime's built-in pages
// (the accessibility inspection page and the developer-tools front end), and
// their controllers.
#ifndef BROWSER_EMBEDDER_WEB_UI_CONTROLLER_FACTORY_H_
#define BROWSER_EMBEDDER_WEB_UI_CONTROLLER_FACTORY_H_

#include <memory>

#include "engine/content/browser/web_ui_controller_factory.h"

namespace vornelle {

// The URL hosts of the built-in pages, compared byte for byte (canonical
// URLs have lower-case hosts); scheme, port and path do not matter.
inline constexpr char kAccessibilityHost[] = "accessibility";
inline constexpr char kDevToolsHost[] = "devtools";

// Stateless. One process-wide instance, made on first use (thread-safe) and
// destroyed at process exit; the browser main parts register it with the
// engine. Called on the UI thread.
class EmbedderWebUiControllerFactory final
    : public engine::WebUiControllerFactory {
 public:
  static EmbedderWebUiControllerFactory* GetInstance();

  EmbedderWebUiControllerFactory(const EmbedderWebUiControllerFactory&) =
      delete;
  EmbedderWebUiControllerFactory& operator=(
      const EmbedderWebUiControllerFactory&) = delete;

  // engine::WebUiControllerFactory:
  // The factory's own address for the built-in pages' hosts, kNoWebUi for
  // any other.
  engine::WebUiTypeId GetWebUiType(engine::BrowserContext* browser_context,
                                   const engine::CanonicalUrl& url) override;
  bool UseWebUiForUrl(engine::BrowserContext* browser_context,
                      const engine::CanonicalUrl& url) override;
  // An AccessibilityPageController, a DevToolsWebUiController for the web
  // UI's browser context, or null for any other host.
  std::unique_ptr<engine::WebUiController> CreateWebUiControllerForUrl(
      engine::WebUi* web_ui,
      const engine::CanonicalUrl& url) override;

 private:
  EmbedderWebUiControllerFactory();
  ~EmbedderWebUiControllerFactory() override;
};

}  // namespace vornelle

#endif  // BROWSER_EMBEDDER_WEB_UI_CONTROLLER_FACTORY_H_

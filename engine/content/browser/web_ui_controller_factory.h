// WebUiControllerFactory: tells the engine which URLs are an embedder's
// built-in pages and makes their controllers; the process-wide list of
// registered factories.
#ifndef ENGINE_CONTENT_BROWSER_WEB_UI_CONTROLLER_FACTORY_H_
#define ENGINE_CONTENT_BROWSER_WEB_UI_CONTROLLER_FACTORY_H_

#include <memory>
#include <vector>

namespace engine {

class BrowserContext;
class CanonicalUrl;
class WebUi;
class WebUiController;

// An opaque identity of the kind of built-in page a URL shows; kNoWebUi for a
// URL that is none.
using WebUiTypeId = const void*;
inline constexpr WebUiTypeId kNoWebUi = nullptr;

// Registered factories live until the process ends. UI thread.
class WebUiControllerFactory {
 public:
  virtual ~WebUiControllerFactory() = default;

  virtual WebUiTypeId GetWebUiType(BrowserContext* browser_context,
                                   const CanonicalUrl& url) = 0;
  virtual bool UseWebUiForUrl(BrowserContext* browser_context,
                              const CanonicalUrl& url) = 0;
  // Null when the factory makes no controller for |url|.
  virtual std::unique_ptr<WebUiController> CreateWebUiControllerForUrl(
      WebUi* web_ui,
      const CanonicalUrl& url) = 0;

  // Adds |factory| (not owned; it must live until the process ends) to the
  // factories the engine asks, in registration order. Registering the same
  // factory twice is a programming error.
  static void RegisterFactory(WebUiControllerFactory* factory);
  static const std::vector<WebUiControllerFactory*>& GetFactories();
  static void UnregisterFactoryForTesting(WebUiControllerFactory* factory);
};

}  // namespace engine

#endif  // ENGINE_CONTENT_BROWSER_WEB_UI_CONTROLLER_FACTORY_H_

// The runtime's web-UI controller factory.
#include "browser/embedder_web_ui_controller_factory.h"

#include <string_view>

#include "browser/accessibility_page_controller.h"
#include "browser/devtools_web_ui_controller.h"
#include "engine/content/browser/web_ui.h"
#include "engine/content/common/canonical_url.h"

namespace vornelle {
namespace {

// The lengths are checked at build time, so a host name changed to another length stops the build
// here.
static_assert(std::string_view(kAccessibilityHost).size() == 13);
static_assert(std::string_view(kDevToolsHost).size() == 8);

// Compares the whole host and nothing else of the URL. A host added here also needs a branch in
// CreateWebUiControllerForUrl, or a page reported as web UI would get no controller.
bool IsBuiltinPageHost(std::string_view host) {
  return host == kAccessibilityHost || host == kDevToolsHost;
}

}  // namespace

// static
EmbedderWebUiControllerFactory* EmbedderWebUiControllerFactory::GetInstance() {
  // Made once, by whichever thread asks first; destroyed at exit. It holds
  // no state, so nothing depends on the order of that destruction.
  static EmbedderWebUiControllerFactory instance;
  // The static keeps ownership; callers must not delete the pointer.
  return &instance;
}

EmbedderWebUiControllerFactory::EmbedderWebUiControllerFactory() = default;
EmbedderWebUiControllerFactory::~EmbedderWebUiControllerFactory() = default;

engine::WebUiTypeId EmbedderWebUiControllerFactory::GetWebUiType(
    engine::BrowserContext* browser_context,
    const engine::CanonicalUrl& url) {
  // The factory's own address serves as the type id, so both built-in pages share one type.
  return IsBuiltinPageHost(url.host()) ? this : engine::kNoWebUi;
}

bool EmbedderWebUiControllerFactory::UseWebUiForUrl(
    engine::BrowserContext* browser_context,
    const engine::CanonicalUrl& url) {
  return GetWebUiType(browser_context, url) != engine::kNoWebUi;
}

std::unique_ptr<engine::WebUiController>
EmbedderWebUiControllerFactory::CreateWebUiControllerForUrl(
    engine::WebUi* web_ui,
    const engine::CanonicalUrl& url) {
  if (url.host() == kAccessibilityHost)
    return std::make_unique<AccessibilityPageController>(web_ui);
  if (url.host() == kDevToolsHost) {
    // Reads the browser context from `web_ui`, which must therefore not be null.
    return std::make_unique<DevToolsWebUiController>(web_ui->browser_context(),
                                                     web_ui);
  }
  // Reached for the hosts that GetWebUiType answers with kNoWebUi.
  return nullptr;
}

}  // namespace vornelle

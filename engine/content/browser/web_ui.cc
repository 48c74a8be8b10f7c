// The engine's web-UI object.
#include "engine/content/browser/web_ui.h"

namespace engine {

WebUi::WebUi(WebContents* web_contents, BrowserContext* browser_context)
    : web_contents_(web_contents), browser_context_(browser_context) {}

WebUi::~WebUi() = default;

}  // namespace engine

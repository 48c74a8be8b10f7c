// The guest manager of web views (placeholder).
#include "browser/web_view_manager.h"

namespace vornelle {

WebViewManager::WebViewManager() = default;
WebViewManager::~WebViewManager() = default;

}  // namespace vornelle

// The installed web contents script bridge.
#include "browser/converters/web_contents_script_bridge.h"

namespace vornelle {

namespace {
WebContentsScriptBridge* g_bridge = nullptr;
}  // namespace

void SetWebContentsScriptBridge(WebContentsScriptBridge* bridge) {
  g_bridge = bridge;
}

WebContentsScriptBridge* GetWebContentsScriptBridge() {
  return g_bridge;
}

}  // namespace vornelle

// The installed web contents script bridge.
#include "browser/converters/web_contents_script_bridge.h"

#include "engine/base/process_wide.h"

namespace vornelle {

namespace {
engine::HookSlot<WebContentsScriptBridge> g_bridge;
}  // namespace

void SetWebContentsScriptBridge(WebContentsScriptBridge* bridge) {
  g_bridge.Install(bridge);
}

WebContentsScriptBridge* GetWebContentsScriptBridge() {
  return g_bridge.Get();
}

}  // namespace vornelle

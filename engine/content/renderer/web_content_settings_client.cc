// The engine's rule for a frame's content uses.
#include "engine/content/renderer/web_content_settings_client.h"

#include "engine/content/renderer/renderer_frame.h"

namespace engine {

// Answers from the frame's client and page preference, which the member function supplies to the
// free one. Storage asks AllowsByOrigin first, and a refusal there means AllowsByBrowserPermission
// is not called.
bool AllowsContentUse(WebContentSettingsClient* client,
                      bool needs_browser_permission,
                      WebContentUse use) {
  if (!client)
    return true;
  if (use == WebContentUse::kStorage && !client->AllowsByOrigin(use))
    return false;
  return !needs_browser_permission || client->AllowsByBrowserPermission(use);
}

bool RendererFrame::AllowsContentUse(WebContentUse use) {
  // The engine:: qualifier is needed because the member of the same name hides the free function
  // here.
  return engine::AllowsContentUse(
      content_settings_client_,
      web_preferences_.content_needs_browser_permission, use);
}

}  // namespace engine

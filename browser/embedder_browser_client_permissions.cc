// The browser client's permission paths: a page's notification request.
#include <utility>

#include "browser/contents_permission_helper.h"
#include "browser/embedder_browser_client.h"
#include "engine/content/browser/render_frame_host.h"

namespace vornelle {

void EmbedderBrowserClient::RequestNotificationPermission(
    engine::RenderFrameHost* frame,
    engine::OnceCallback<void(bool granted)> callback) {
  ContentsPermissionHelper* helper = ContentsPermissionHelper::FromWebContents(
      frame ? frame->GetWebContents() : nullptr);
  if (!helper) {
    std::move(callback).Run(false);
    return;
  }
  helper->RequestNotificationPermission(frame, std::move(callback));
}

}  // namespace vornelle

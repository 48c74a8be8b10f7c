// Script web contents: a page's media requests, asked of the permission
// helper.
#include <utility>

#include "browser/api/js_web_contents.h"
#include "browser/contents_permission_helper.h"
#include "engine/content/browser/render_frame_host.h"

namespace vornelle {

void JsWebContents::RequestMediaAccessPermission(
    const engine::MediaStreamRequest& request,
    engine::MediaResponseCallback callback) {
  ContentsPermissionHelper* helper =
      ContentsPermissionHelper::FromWebContents(web_contents_);
  engine::RenderFrameHost* frame = engine::FindFrameHostByRoutingId(
      request.render_process_id, request.render_frame_id);
  // Only a frame of this page asks for it.
  if (!helper || !frame || frame->GetWebContents() != web_contents_) {
    std::move(callback).Run(
        {}, engine::MediaStreamRequestResult::kPermissionDenied);
    return;
  }
  helper->RequestMediaAccessPermission(request, std::move(callback));
}

}  // namespace vornelle

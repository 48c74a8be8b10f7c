// Serving a frame's media requests: the record checked, the request made
// from the main process's own knowledge of the frame, the embedder's answer
// passed back.
#include <utility>

#include "engine/base/bind.h"
#include "engine/content/browser/render_frame_host_page_requests.h"
#include "engine/content/browser/web_contents.h"
#include "engine/content/browser/web_contents_embedder_hooks.h"
#include "engine/content/common/url_origin.h"

namespace engine {

void RenderFrameHostImpl::PageRequests::OnRequestMediaAccess(
    PageMediaAccessRecord record,
    ipc::ReplyCallback<PageMediaAccessReply> reply) {
  if (!IsValidPageMediaAccessRecord(record)) {
    frame_->BadMessage("malformed media request");
    return;
  }
  WebContents* contents = frame_->GetWebContents();
  WebContentsEmbedderHooks* hooks =
      contents ? contents->GetEmbedderHooks() : nullptr;
  if (!hooks || !frame_->CanNavigateInDocument()) {
    std::move(reply).Run(PageMediaAccessReply{
        static_cast<int32_t>(MediaStreamRequestResult::kPermissionDenied), {}});
    return;
  }
  MediaStreamRequest request;
  request.render_process_id = frame_->GetProcessId();
  request.render_frame_id = frame_->GetRoutingId();
  request.security_origin =
      UrlOrigin::Create(frame_->GetLastCommittedUrl()).GetUrl();
  request.user_gesture = frame_->HasTransientUserActivation();
  request.audio_type = record.audio_type;
  request.video_type = record.video_type;
  request.requested_audio_device_ids = std::move(record.audio_device_ids);
  request.requested_video_device_ids = std::move(record.video_device_ids);
  // The devices reach only the document that asked, in a frame that still
  // lives; otherwise the page hears of a refusal.
  auto answer = BindOnce(
      [](WeakPtr<RenderFrameHostImpl> frame, int64_t document,
         ipc::ReplyCallback<PageMediaAccessReply> reply,
         const MediaStreamDevices& devices, MediaStreamRequestResult result) {
        PageMediaAccessReply answer;
        if (!frame || frame->committed_id_ != document || !frame->live_) {
          answer.result =
              static_cast<int32_t>(MediaStreamRequestResult::kPermissionDenied);
          std::move(reply).Run(std::move(answer));
          return;
        }
        answer.result = static_cast<int32_t>(result);
        for (const auto* list : {&devices.audio, &devices.video}) {
          for (const MediaStreamDevice& device : *list)
            answer.devices.push_back({device.type, device.id, device.name});
        }
        std::move(reply).Run(std::move(answer));
      },
      frame_->GetWeakPtr(), frame_->committed_id_, std::move(reply));
  hooks->RequestMediaAccessPermission(request, std::move(answer));
}

}  // namespace engine

// The frame's side of the page commands: searching its document, copying an
// image's source, and its report that an element took focus. The
// renderer's answers are checked here.
#include <utility>

#include "engine/base/bind.h"
#include "engine/content/browser/frame_tree_node.h"
#include "engine/content/browser/render_frame_host_impl.h"
#include "engine/content/browser/web_contents.h"
#include "engine/content/interfaces/frame_command_messages.h"

namespace engine {

void RenderFrameHostImpl::FindInFrame(const FindInFrameRecord& record,
                                      OnceCallback<void(int matches)> done) {
  if (!live_) {
    std::move(done).Run(0);
    return;
  }
  const int32_t request_id = record.request_id;
  control_.Call<frame_control::FindInFrame>(
      record,
      BindOnce(
          [](WeakPtr<RenderFrameHostImpl> host, int32_t request_id,
             OnceCallback<void(int)> done,
             ipc::CallResult<FindInFrameReplyRecord> result) {
            if (!host || !result.ok()) {
              std::move(done).Run(0);
              return;
            }
            const FindInFrameReplyRecord& reply = result.reply;
            if (const char* fault = FindInFrameReplyFault(request_id, reply)) {
              host->BadMessage(fault);
              std::move(done).Run(0);
              return;
            }
            std::move(done).Run(reply.matches);
          },
          weak_factory_.GetWeakPtr(), request_id, std::move(done)));
}

void RenderFrameHostImpl::CopyImageAt(int x, int y) {
  if (live_)
    control_.Send<frame_control::CopyImageAt>(CopyImageAtRecord{x, y});
}

void RenderFrameHostImpl::RegisterCommandHandlers() {
  host_channel_.On<frame_host_channel::DidFocusFrame>(BindRepeating(
      [](WeakPtr<RenderFrameHostImpl> host, FrameFocusedRecord) {
        // Only a current frame's committed document names the focused
        // frame; the initial empty document holds no focusable element.
        if (!host || host->committed_id_ == 0 ||
            host->node_->current_frame_host() != host.get()) {
          return;
        }
        if (WebContents* contents = host->GetWebContents())
          contents->SetFocusedFrame(host.get());
      },
      weak_factory_.GetWeakPtr()));
}

}  // namespace engine

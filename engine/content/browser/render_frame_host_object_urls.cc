// A frame's object URL documents, main process side: which origins' object
// URL documents its renderer may send with a navigation, and asking that
// renderer for one again (a reload or a history move the main process
// starts; it holds no bytes of its own).
#include <optional>
#include <string>
#include <utility>

#include "engine/base/bind.h"
#include "engine/base/single_thread_task_runner.h"
#include "engine/content/browser/frame_tree_node.h"
#include "engine/content/browser/render_frame_host_impl.h"
#include "engine/content/common/url_origin.h"

namespace engine {

bool RenderFrameHostImpl::MayShowObjectUrlDocument(
    const CanonicalUrl& url) const {
  const std::string origin = UrlOrigin::Create(url).Serialize();
  if (!url.SchemeIs("blob") || origin == "null")
    return false;
  const std::string own = committed_id_ != 0
                              ? committed_origin_
                              : UrlOrigin::Create(creator_url_).Serialize();
  if ((committed_id_ != 0 || made_for_opener_) && own == origin)
    return true;
  // A parent navigates its <iframe> to an object URL of its own.
  RenderFrameHostImpl* parent = GetParent();
  return parent && parent->committed_id_ != 0 &&
         parent->committed_origin_ == origin;
}

void RenderFrameHostImpl::ReadObjectUrlDocument(
    const CanonicalUrl& url,
    OnceCallback<void(std::optional<std::string>)> done) {
  if (!live_ || !control_.is_bound()) {
    SingleThreadTaskRunner::GetCurrentDefault()->PostTask(
        FROM_HERE, BindOnce(std::move(done), std::optional<std::string>()));
    return;
  }
  control_.Call<frame_control::ReadObjectUrlDocument>(
      ObjectUrlDocumentRequestRecord{url.spec()},
      BindOnce(
          [](WeakPtr<RenderFrameHostImpl> self,
             OnceCallback<void(std::optional<std::string>)> done,
             ipc::CallResult<ObjectUrlDocumentReplyRecord> result) {
            std::optional<std::string> document;
            if (self && result.ok()) {
              if (const char* forged =
                      CheckObjectUrlDocumentReply(result.reply)) {
                self->BadMessage(forged);
              } else if (result.reply.found) {
                document = std::move(result.reply.document);
              }
            }
            std::move(done).Run(std::move(document));
          },
          weak_factory_.GetWeakPtr(), std::move(done)));
}

}  // namespace engine

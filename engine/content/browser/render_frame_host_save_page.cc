// A frame's document for saving, main process side: asking the renderer
// for it and checking the answer, and where its resources load from.
#include <optional>
#include <utility>

#include "engine/base/bind.h"
#include "engine/base/single_thread_task_runner.h"
#include "engine/content/browser/render_frame_host_impl.h"

namespace engine {

// Fetches the committed document's serialized form from the renderer and picks the loader
// factories for saving its resources. SerializeForSave sends the committed navigation id over
// control_ and validates what comes back; the caller gets either a checked reply or nullopt, with
// no reason given. GetSaveResourceFactory works separately, from the committed URL.
void RenderFrameHostImpl::SerializeForSave(
    OnceCallback<void(std::optional<SavePageReplyRecord>)> done) {
  // The empty answer is posted, so done does not run before this call returns.
  if (!live_ || !control_.is_bound() || committed_id_ == 0) {
    SingleThreadTaskRunner::GetCurrentDefault()->PostTask(
        FROM_HERE,
        BindOnce(std::move(done), std::optional<SavePageReplyRecord>()));
    return;
  }
  control_.Call<frame_control::SerializeForSave>(
      SavePageRequestRecord{committed_id_},
      BindOnce(
          [](WeakPtr<RenderFrameHostImpl> self, int64_t navigation_id,
             OnceCallback<void(std::optional<SavePageReplyRecord>)> done,
             ipc::CallResult<SavePageReplyRecord> result) {
            // Stays empty on each failure: host gone, call failed, reply refused, no document, or
            // another document committed since the request.
            std::optional<SavePageReplyRecord> reply;
            if (self && result.ok()) {
              if (const char* forged = CheckSavePageReply(result.reply)) {
                self->BadMessage(forged);
              } else if (result.reply.has_document &&
                         self->committed_id_ == navigation_id) {
                reply = std::move(result.reply);
              }
            }
            // Run outside the check of self, so the caller is answered even when the host has been
            // destroyed.
            std::move(done).Run(std::move(reply));
          },
          weak_factory_.GetWeakPtr(), committed_id_, std::move(done)));
}

scoped_refptr<UrlLoaderFactory> RenderFrameHostImpl::GetSaveResourceFactory(
    const CanonicalUrl& url) const {
  LoaderFactoryMap factories = SubresourceFactoriesFor(committed_url_);
  auto found = factories.find(std::string(url.scheme()));
  if (found != factories.end())
    return found->second;
  // Reached only when no factory is listed for the scheme, so a listed one takes precedence over
  // the network's.
  if (url.SchemeIsHttpOrHttps())
    return network_factory_;
  return nullptr;
}

}  // namespace engine

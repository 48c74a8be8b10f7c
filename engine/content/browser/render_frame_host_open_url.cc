// A frame's requests to open a URL outside itself (OpenUrlRecord), checked
// and handed to the embedder.
#include <utility>

#include "engine/base/bind.h"
#include "engine/content/browser/frame_tree_node.h"
#include "engine/content/browser/render_frame_host_impl.h"
#include "engine/content/browser/web_contents.h"
#include "engine/content/browser/web_contents_embedder_hooks.h"
#include "engine/content/common/window_open_disposition.h"

namespace engine {

void RenderFrameHostImpl::RegisterOpenUrlHandler() {
  host_channel_.On<frame_host_channel::OpenUrl>(BindRepeating(
      &RenderFrameHostImpl::OnOpenUrl, weak_factory_.GetWeakPtr()));
}

void RenderFrameHostImpl::OnOpenUrl(OpenUrlRecord record) {
  if (record.disposition <
          static_cast<int32_t>(WindowOpenDisposition::kCurrentPage) ||
      record.disposition >
          static_cast<int32_t>(WindowOpenDisposition::kSaveToDisk)) {
    BadMessage("a URL to open with no disposition");
    return;
  }
  CanonicalUrl url(record.url);
  if (!url.is_valid()) {
    BadMessage("a URL to open that is not valid");
    return;
  }
  if (url.SchemeIs("file") && !GetActingDocumentUrl().SchemeIs("file")) {
    // The renderer refuses this itself.
    BadMessage("a file to open from a document that is no file");
    return;
  }
  // A document that is not (or no longer) the frame's opens nothing.
  WebContents* contents = GetWebContents();
  if (!contents || !live_ || committed_id_ == 0 ||
      node_->current_frame_host() != this) {
    return;
  }
  WebContentsEmbedderHooks* hooks = contents->GetEmbedderHooks();
  if (!hooks)
    return;
  OpenUrlParams params;
  params.initiator = this;
  params.url = std::move(url);
  // Only http(s) documents send a referrer; never their fragment.
  const CanonicalUrl& document = GetLastCommittedUrl();
  if (document.SchemeIsHttpOrHttps())
    params.referrer_url =
        CanonicalUrl(document.spec().substr(0, document.spec().find('#')));
  params.disposition = static_cast<WindowOpenDisposition>(record.disposition);
  params.user_gesture = HasTransientUserActivation();
  hooks->OpenUrlFromPage(contents, params);
}

}  // namespace engine

// A navigation to an object URL that came without its document. The main
// process holds no object URL's bytes: only the renderer that made the URL
// does. A reload (or history move) of a main frame whose committed document
// is of the URL's origin asks that frame's renderer for the document again;
// a page's navigation to a URL its renderer no longer has, a load the main
// process starts itself and one that would commit in another renderer fail
// with ERR_FILE_NOT_FOUND, as a missing file does.
#include <optional>
#include <string>
#include <utility>

#include "engine/base/bind.h"
#include "engine/content/browser/frame_tree_node.h"
#include "engine/content/browser/navigation_request.h"
#include "engine/content/browser/render_frame_host_impl.h"
#include "engine/content/common/url_origin.h"
#include "engine/net/net_errors.h"

namespace engine {

void NavigationRequest::StartObjectUrlLoad() {
  RenderFrameHostImpl* current = node_->current_frame_host();
  const std::string origin = UrlOrigin::Create(url_).Serialize();
  if (renderer_initiated_ || entry_id_ == 0 || !current ||
      !current->IsRenderFrameLive() || CommittingFrameHost() != current ||
      origin == "null" || current->GetLastCommittedOrigin() != origin) {
    FailRequest(kNetErrorFileNotFound);
    return;
  }
  current->ReadObjectUrlDocument(
      url_, BindOnce(&NavigationRequest::OnObjectUrlDocumentRead,
                     weak_factory_.GetWeakPtr()));
}

void NavigationRequest::OnObjectUrlDocumentRead(
    std::optional<std::string> document) {
  if (finished_ || error_page_)
    return;
  if (!document) {
    FailRequest(kNetErrorFileNotFound);
    return;
  }
  srcdoc_ = std::move(*document);
  StartLoader();
}

}  // namespace engine

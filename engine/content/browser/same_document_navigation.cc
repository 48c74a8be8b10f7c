// A navigation inside the committed document.
#include "engine/content/browser/same_document_navigation.h"

#include "engine/content/browser/frame_tree_node.h"
#include "engine/content/browser/navigation_request.h"
#include "engine/content/browser/render_frame_host_impl.h"

namespace engine {

// Reads the node id, main-frame flag and web contents from the host here, so later getters answer
// from stored values and never go through the host. The host must therefore be non-null, with a
// frame tree node, at construction.
SameDocumentNavigation::SameDocumentNavigation(RenderFrameHostImpl* frame_host,
                                               const CanonicalUrl& url,
                                               bool renderer_initiated,
                                               uint32_t transition,
                                               int32_t entry_id)
    : frame_host_(frame_host),
      frame_tree_node_id_(frame_host->frame_tree_node()->GetId()),
      is_main_frame_(frame_host->frame_tree_node()->IsMainFrame()),
      web_contents_(frame_host->GetWebContents()),
      id_(NextNavigationId()),
      url_(url),
      redirect_chain_{url},
      renderer_initiated_(renderer_initiated),
      transition_(transition),
      entry_id_(entry_id) {}

SameDocumentNavigation::~SameDocumentNavigation() = default;

// Replaces the redirect chain along with the URL, so the chain keeps exactly one entry, equal to
// what GetUrl() returns.
void SameDocumentNavigation::set_url(const CanonicalUrl& url) {
  url_ = url;
  redirect_chain_ = {url};
}

}  // namespace engine

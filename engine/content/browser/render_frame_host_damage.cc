// A page's reports of what changed in what it shows: checked, then given to
// the contents' view, whose frame clock makes frames of them.
#include "engine/content/browser/frame_tree_node.h"
#include "engine/content/browser/render_frame_host_impl.h"
#include "engine/content/browser/render_widget_host_view.h"
#include "engine/content/browser/web_contents.h"

namespace engine {

void RenderFrameHostImpl::OnDidDamagePage(PageDamageRecord record) {
  if (!IsWellFormedPageDamage(record)) {
    BadMessage("a damage report of no navigation");
    return;
  }
  if (!IsCommittedDocument(record.navigation_id)) {
    // A report of a document this frame no longer shows is dropped; one of
    // a document it never had is forged.
    if (record.navigation_id > committed_id_)
      BadMessage("a damage report of a document that was not committed");
    return;
  }
  WebContents* contents = GetWebContents();
  FrameTreeNode* root = contents ? contents->GetPrimaryFrameTree() : nullptr;
  // Only the page's current main document is painted.
  if (!root || root->current_frame_host() != this)
    return;
  if (RenderWidgetHostView* view = contents->GetRenderWidgetHostView())
    view->DidReceiveDamage();
}

}  // namespace engine

// What the contents tells its watchers of the page's history commits and of
// its main document's first content.
#include "engine/content/browser/frame_tree_node.h"
#include "engine/content/browser/navigation_history_delegate.h"
#include "engine/content/browser/render_frame_host_impl.h"
#include "engine/content/browser/web_contents.h"
#include "engine/content/browser/web_contents_watcher.h"

namespace engine {

void WebContents::NotifyEntryCommitted(const EntryCommittedDetails& details) {
  for (WebContentsWatcher& watcher : watchers_)
    watcher.NavigationEntryCommitted(details);
}

void WebContents::NotifyFirstVisuallyNonEmptyLayout(
    RenderFrameHostImpl* frame) {
  // A sub-frame's content, or a document of a host that is not (or no
  // longer) the page's main frame, is not the page's.
  if (!frame->frame_tree_node()->IsMainFrame() ||
      frame != GetPrimaryMainFrame()) {
    return;
  }
  for (WebContentsWatcher& watcher : watchers_)
    watcher.DidFirstVisuallyNonEmptyLayout();
}

}  // namespace engine

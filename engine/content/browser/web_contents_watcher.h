// WebContentsWatcher: what a web contents tells those who watch it, in the
// order things happen. A navigation is started, redirected (once per
// redirect), ready to commit (its
// renderer is picked) and finished (committed, or not with its error); the
// committed document then reports DOMContentLoaded, its load (or, for an
// error document, the failed load) and its title. When the renderer ends,
// the contents reports the process gone with its termination status.
//
// A watcher may start a navigation from any notification (the one reported
// then ends if it had not finished); it must not destroy the contents from
// one (post a task for that).
//
// Ownership: a watcher adds itself (WebContents::AddWatcher) and removes
// itself before it goes; WebContentsDestroyed is the last call it gets.
// Threading: the UI thread.
#ifndef ENGINE_CONTENT_BROWSER_WEB_CONTENTS_WATCHER_H_
#define ENGINE_CONTENT_BROWSER_WEB_CONTENTS_WATCHER_H_

#include <optional>
#include <string>
#include <vector>

#include "engine/content/common/canonical_url.h"
#include "engine/content/interfaces/frame_host_channel.h"
#include "engine/content/interfaces/frame_page_hooks.h"
#include "engine/content/interfaces/frame_page_resources.h"
#include "engine/process/termination_status.h"

namespace engine {

class NavigationHandle;
class RenderFrameHost;
struct EntryCommittedDetails;

class WebContentsWatcher {
 public:
  virtual ~WebContentsWatcher() = default;

  // A frame host was made and its renderer asked to make the frame.
  virtual void RenderFrameCreated(RenderFrameHost* frame) {}
  // A sub-frame went (its element left the document, or the document did);
  // `frame` is still valid during the call.
  virtual void RenderFrameDeleted(RenderFrameHost* frame) {}
  // The main frame's host changed (a new renderer after the old one ended).
  // `old_host` is null for the first; it is going when this runs.
  virtual void RenderFrameHostChanged(RenderFrameHost* old_host,
                                      RenderFrameHost* new_host) {}

  virtual void DidStartNavigation(NavigationHandle* navigation) {}
  // The navigation follows a redirect; GetUrl() is the new URL.
  virtual void DidRedirectNavigation(NavigationHandle* navigation) {}
  virtual void ReadyToCommitNavigation(NavigationHandle* navigation) {}
  virtual void DidFinishNavigation(NavigationHandle* navigation) {}
  // The history recorded a main-frame commit (a new document, or a change
  // of URL or state in place), right before the watchers hear its
  // navigation finished. `details.entry` is valid during the call only.
  virtual void NavigationEntryCommitted(const EntryCommittedDetails& details) {
  }

  virtual void DidStartLoading() {}
  virtual void DidStopLoading() {}
  // The committed document's DOMContentLoaded has run.
  virtual void DOMContentLoaded(RenderFrameHost* frame) {}
  // The main document, once parsed, has something to show (text, a
  // control, an image or a frame in its body); once per document, and not
  // for a document whose body is empty then.
  virtual void DidFirstVisuallyNonEmptyLayout() {}
  virtual void DidFinishLoad(RenderFrameHost* frame, const CanonicalUrl& url) {}
  // The navigation failed and its error document has loaded.
  virtual void DidFailLoad(RenderFrameHost* frame,
                           const CanonicalUrl& url,
                           int net_error) {}
  virtual void TitleWasSet(const std::string& title) {}
  // The main document's icon candidates (checked, in tree order), after it
  // was parsed and each time they changed.
  virtual void DidUpdateFaviconCandidates(
      const std::vector<FaviconCandidate>& candidates) {}
  // The main document's theme colour (ARGB) changed; none when it has none.
  virtual void DidChangeThemeColor(std::optional<uint32_t> color) {}
  virtual void OnConsoleMessage(RenderFrameHost* frame,
                                ConsoleMessageLevel level,
                                const std::string& text,
                                int line,
                                const std::string& source) {}

  // The cursor over the page changed (checked: IsAcceptablePageCursor).
  virtual void DidChangeCursor(const PageCursor& cursor) {}

  // The main frame's renderer ended; the page shows nothing until a reload
  // or a new navigation starts another.
  virtual void PrimaryMainFrameRenderProcessGone(TerminationStatus status) {}

  virtual void WebContentsDestroyed() {}
};

}  // namespace engine

#endif  // ENGINE_CONTENT_BROWSER_WEB_CONTENTS_WATCHER_H_

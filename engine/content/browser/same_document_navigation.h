// SameDocumentNavigation: the handle watchers get for a navigation that stays
// in the committed document: the page's own (a fragment, history.pushState or
// replaceState), reported by the renderer once it is done, or a history move
// to another entry of the document, sent to the renderer
// (FrameControl.CommitSameDocumentNavigation) and finished by its report.
// Watchers hear DidStartNavigation and DidFinishNavigation for it; nothing
// loads, so no throttle runs, no ReadyToCommitNavigation is sent and the
// contents' loading state does not change.
//
// Ownership: the web contents, until the navigation finished. Threading: the
// UI thread.
#ifndef ENGINE_CONTENT_BROWSER_SAME_DOCUMENT_NAVIGATION_H_
#define ENGINE_CONTENT_BROWSER_SAME_DOCUMENT_NAVIGATION_H_

#include <cstdint>
#include <vector>

#include "engine/content/browser/navigation_handle.h"

namespace engine {

class RenderFrameHostImpl;

class SameDocumentNavigation : public NavigationHandle {
 public:
  // `entry_id` is the history entry a move goes to (0 for the page's own
  // navigations, which make or replace an entry).
  SameDocumentNavigation(RenderFrameHostImpl* frame_host,
                         const CanonicalUrl& url,
                         bool renderer_initiated,
                         uint32_t transition,
                         int32_t entry_id);
  SameDocumentNavigation(const SameDocumentNavigation&) = delete;
  SameDocumentNavigation& operator=(const SameDocumentNavigation&) = delete;
  ~SameDocumentNavigation() override;

  // The host the navigation is for; compared, never called (it may be gone
  // once the navigation was aborted).
  const RenderFrameHostImpl* frame_host() const { return frame_host_; }
  int32_t entry_id() const { return entry_id_; }
  void set_url(const CanonicalUrl& url);
  void MarkCommitted() { committed_ = true; }
  void MarkAborted(int net_error) { net_error_ = net_error; }

  // NavigationHandle:
  int64_t GetNavigationId() const override { return id_; }
  const CanonicalUrl& GetUrl() const override { return url_; }
  const std::vector<CanonicalUrl>& GetRedirectChain() const override {
    return redirect_chain_;
  }
  bool IsInMainFrame() const override { return is_main_frame_; }
  bool IsRendererInitiated() const override { return renderer_initiated_; }
  bool IsSameDocument() const override { return true; }
  uint32_t GetPageTransition() const override { return transition_; }
  int GetNetErrorCode() const override { return net_error_; }
  const ResponseHeaderBlock* GetResponseHeaders() const override {
    return nullptr;
  }
  bool HasCommitted() const override { return committed_; }
  int GetFrameTreeNodeId() const override { return frame_tree_node_id_; }
  WebContents* GetWebContents() const override { return web_contents_; }

 private:
  const RenderFrameHostImpl* const frame_host_;
  const int frame_tree_node_id_;
  const bool is_main_frame_;
  WebContents* const web_contents_;
  const int64_t id_;
  CanonicalUrl url_;
  std::vector<CanonicalUrl> redirect_chain_;
  const bool renderer_initiated_;
  const uint32_t transition_;
  const int32_t entry_id_;
  bool committed_ = false;
  int net_error_ = 0;
};

}  // namespace engine

#endif  // ENGINE_CONTENT_BROWSER_SAME_DOCUMENT_NAVIGATION_H_

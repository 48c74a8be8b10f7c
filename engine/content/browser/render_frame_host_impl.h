// RenderFrameHostImpl: a page's frame in one renderer process, browser side:
// it asks the renderer to make the frame (RendererControl.CreatePage), sends
// commits (FrameControl), serves the frame's reports (FrameHostChannel) and
// the committed document's sub-resource loads (SubresourceLoaderChannel).
//
// Every report is checked against the frame's state before anything hears
// of it: a commit must be the one sent, in order; DOMContentLoaded, load,
// title and layout reports must name the committed navigation and come once,
// in order. A report that does not fit is a bad message that ends the
// renderer (RenderProcessHost::ReportBadMessage). Sub-resources load only
// where the process may read (ProcessAccessPolicy): a file outside its grants
// fails with ERR_ACCESS_DENIED.
//
// Ownership: owned by its FrameTreeNode. Threading: the UI thread.
#ifndef ENGINE_CONTENT_BROWSER_RENDER_FRAME_HOST_IMPL_H_
#define ENGINE_CONTENT_BROWSER_RENDER_FRAME_HOST_IMPL_H_

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/weak_ptr.h"
#include "engine/content/browser/render_frame_host.h"
#include "engine/content/common/canonical_url.h"
#include "engine/content/interfaces/frame_control.h"
#include "engine/content/interfaces/frame_host_channel.h"
#include "engine/content/interfaces/frame_window_messages.h"
#include "engine/content/interfaces/subresource_loader_channel.h"
#include "engine/ipc/receiver.h"
#include "engine/ipc/remote.h"
#include "engine/net/url_loader.h"
#include "engine/net/url_request_records.h"

namespace engine {

class FrameTreeNode;
class NavigationRequest;
class RenderProcessHost;

class RenderFrameHostImpl : public RenderFrameHost {
 public:
  // Takes routing ids from `process`, which must be alive. Sub-resources
  // over http(s) load through `network_factory` (may be null).
  RenderFrameHostImpl(RenderProcessHost* process,
                      FrameTreeNode* node,
                      WebContents* web_contents,
                      scoped_refptr<UrlLoaderFactory> network_factory);
  RenderFrameHostImpl(const RenderFrameHostImpl&) = delete;
  RenderFrameHostImpl& operator=(const RenderFrameHostImpl&) = delete;
  ~RenderFrameHostImpl() override;

  // The process while it lives, else null.
  RenderProcessHost* GetProcess() const;
  int32_t page_routing_id() const { return page_routing_id_; }
  FrameTreeNode* frame_tree_node() const { return node_; }
  // Whether the renderer's frame exists (made, and its process lives).
  bool IsRenderFrameLive() const { return live_; }
  const CanonicalUrl& GetLastCommittedUrl() const { return committed_url_; }
  const std::string& GetLastCommittedOrigin() const {
    return committed_origin_;
  }

  // Asks the renderer to make the page and this main frame.
  void CreatePage(bool hidden);
  // The page of a window its opener's renderer makes itself: this frame's
  // ids and ends go in the opener's CreateNewWindow reply. Its initial
  // empty document belongs to `creator_url`'s document, so it may navigate
  // as that document could (web_contents_new_window.cc).
  void CreatePageForOpener(const CanonicalUrl& creator_url,
                           CreateNewWindowReply* reply);
  // Tells the frame that script in another renderer opened its window, and
  // whether its opener is (still) there; hands it a message from there.
  void SetRemoteOpener(bool has_opener,
                       const std::string& window_name = std::string());
  // The URL of the document this frame's pages act for: the committed one,
  // or for a script-made window's initial empty document its creator's.
  const CanonicalUrl& GetActingDocumentUrl() const;
  void DeliverMessage(DeliveredMessageRecord message);
  // A window this frame opened in another renderer went.
  void OpenedWindowClosed(int32_t window_id);
  // The process ended: nothing is sent or served any more.
  void RenderProcessGone();

  void CommitNavigation(NavigationRequest* navigation,
                        const LoaderResponseHead& head,
                        ipc::DataPipeConsumer body);
  void CommitFailedNavigation(NavigationRequest* navigation, int net_error);

 private:
  class SubresourceLoads;

  void RegisterHandlers();
  // The window messages' handlers (render_frame_host_window.cc).
  void RegisterWindowHandlers();
  void OnCreateNewWindow(CreateNewWindowRecord record,
                         ipc::ReplyCallback<CreateNewWindowReply> reply);
  void OnCloseWindow(WindowCloseRecord record);
  void OnFocusWindow(WindowFocusRecord record);
  void OnPostMessageToOpener(RoutedMessageRecord record);
  void OnNavigateOpener(OpenerNavigationRecord record);
  void OnPostMessageToOpenedWindow(OpenedWindowMessageRecord record);
  void OnCloseOpenedWindow(OpenedWindowRecord record);
  void OnNavigateOpenedWindow(OpenedWindowNavigationRecord record);
  void OnBeginNavigation(BeginNavigationRecord record);
  void OnDidCommitNavigation(DidCommitNavigationRecord record);
  void OnDocumentReady(FrameLoadRecord record);
  void OnDidFinishLoad(FrameLoadRecord record);
  void OnUpdateTitle(FrameTitleRecord record);
  void OnAddConsoleMessage(ConsoleMessageRecord record);
  void OnDidMeaningfulLayout(MeaningfulLayoutRecord record);
  void BadMessage(const std::string& reason);
  // Whether `navigation_id` names the committed document.
  bool IsCommittedDocument(int64_t navigation_id) const;

  const int process_id_;
  FrameTreeNode* const node_;
  const scoped_refptr<UrlLoaderFactory> network_factory_;
  const int32_t page_routing_id_;
  bool live_ = false;
  // A window made by its opener's script: its initial empty document acts
  // for the creator's document.
  bool made_for_opener_ = false;
  CanonicalUrl creator_url_;
  ipc::Remote<FrameControl> control_;
  ipc::Receiver<FrameHostChannel> host_channel_;

  // Commits sent and not yet reported, in the order sent (the renderer
  // reports them in that order, also when a newer one replaced an older).
  struct PendingCommit {
    int64_t navigation_id = 0;
    CanonicalUrl url;
    bool is_error = false;
    int net_error = 0;
  };
  std::deque<PendingCommit> pending_commits_;
  // The committed document and what it reported.
  int64_t committed_id_ = 0;
  CanonicalUrl committed_url_;
  std::string committed_origin_;
  bool committed_is_error_ = false;
  int committed_error_ = 0;
  bool document_ready_ = false;
  bool load_finished_ = false;
  int meaningful_layouts_ = 0;  // bits by kind
  std::unique_ptr<SubresourceLoads> subresources_;
  WeakPtrFactory<RenderFrameHostImpl> weak_factory_{this};
};

}  // namespace engine

#endif  // ENGINE_CONTENT_BROWSER_RENDER_FRAME_HOST_IMPL_H_

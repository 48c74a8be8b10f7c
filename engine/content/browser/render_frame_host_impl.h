// RenderFrameHostImpl: a page's frame in one renderer process, browser side:
// it asks the renderer to make the frame (RendererControl.CreatePage), sends
// commits (FrameControl), serves the frame's reports (FrameHostChannel) and
// the committed document's sub-resource loads (SubresourceLoaderChannel).
//
// Every report is checked against the frame's state before anything hears
// of it: a commit must be the one sent, in order; DOMContentLoaded, load,
// title and layout reports must name the committed navigation and come once,
// in order. A report that does not fit is a bad message that ends the
// renderer (RenderProcessHost::ReportBadMessage). Sub-resources load through
// the factories of the committed document (the browser client's
// RegisterSubresourceLoaderFactories); local files only for documents given
// a file factory, and only where the process may read (ProcessAccessPolicy):
// anything else fails with ERR_ACCESS_DENIED.
//
// Ownership: owned by its FrameTreeNode. Threading: the UI thread.
#ifndef ENGINE_CONTENT_BROWSER_RENDER_FRAME_HOST_IMPL_H_
#define ENGINE_CONTENT_BROWSER_RENDER_FRAME_HOST_IMPL_H_

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/base/callback.h"
#include "engine/base/native_path.h"
#include "engine/base/time.h"
#include "engine/base/weak_ptr.h"
#include "engine/content/browser/local_storage_context.h"
#include "engine/content/browser/render_frame_host.h"
#include "engine/content/common/canonical_url.h"
#include "engine/content/common/content_browser_client.h"
#include "engine/content/interfaces/frame_close_messages.h"
#include "engine/content/interfaces/frame_child_messages.h"
#include "engine/content/interfaces/frame_control.h"
#include "engine/content/interfaces/frame_file_chooser.h"
#include "engine/content/interfaces/frame_file_host.h"
#include "engine/content/interfaces/frame_host_channel.h"
#include "engine/content/interfaces/frame_storage_messages.h"
#include "engine/content/interfaces/page_damage_messages.h"
#include "engine/content/interfaces/page_view_messages.h"
#include "engine/content/interfaces/frame_window_requests.h"
#include "engine/content/interfaces/frame_object_url_messages.h"
#include "engine/content/interfaces/frame_open_url_messages.h"
#include "engine/content/interfaces/frame_save_page_messages.h"
#include "engine/content/interfaces/frame_window_messages.h"
#include "engine/content/interfaces/subresource_loader_channel.h"
#include "engine/ipc/receiver.h"
#include "engine/ipc/remote.h"
#include "engine/net/url_loader.h"
#include "engine/net/url_request_records.h"

namespace engine {

class ClipboardHostImpl;
class FrameInterfaceBinderMap;
class FrameTreeNode;
class NavigationRequest;
class RenderProcessHost;
class RenderWidgetHost;
class SameDocumentNavigation;
struct FindInFrameRecord;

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
  // Asks the frame's renderer for the document of the object URL `url`
  // again (its bytes live there only); `done` gets it, or nothing when the
  // URL is no longer registered, the renderer is gone or its answer is
  // forged (render_frame_host_object_urls.cc).
  void ReadObjectUrlDocument(
      const CanonicalUrl& url,
      OnceCallback<void(std::optional<std::string>)> done);
  // Saving the page (render_frame_host_save_page.cc): the committed
  // document cut at its sub-resource links, checked; nothing when the
  // renderer is gone, shows another document by then, or forged its
  // answer. And the factory a saved resource at `url` loads through: the
  // page's own for that scheme, else the network's for http(s); null when
  // the page could not load it.
  void SerializeForSave(
      OnceCallback<void(std::optional<SavePageReplyRecord>)> done);
  scoped_refptr<UrlLoaderFactory> GetSaveResourceFactory(
      const CanonicalUrl& url) const;
  // RenderFrameHost (render_frame_host_interfaces.cc):
  void GetRemoteAssociatedInterface(const std::string& name,
                                    ipc::ScopedEndpoint end) override;
  const CanonicalUrl& GetLastCommittedUrl() const { return committed_url_; }
  const std::string& GetLastCommittedOrigin() const {
    return committed_origin_;
  }
  // The main process's id of the navigation whose document the frame shows
  // (0 before its first commit).
  int64_t committed_navigation_id() const { return committed_id_; }
  // The frame's pipe, for the page's view and widget (unbound once the
  // renderer went).
  ipc::Remote<FrameControl>& frame_control() { return control_; }
  // Runs an editing command in the focused field of the frame's document
  // (EditCommandRecord names them); `text` for "replace" and "insertText".
  void ExecuteEditCommand(const std::string& command,
                          const std::string& text = std::string());
  // Page commands (render_frame_host_commands.cc). FindInFrame counts the
  // matches in the frame's document; `done` gets the checked count (0 when
  // the renderer went or answered wrongly, which ends it).
  void FindInFrame(const FindInFrameRecord& record,
                   OnceCallback<void(int matches)> done);
  void CopyImageAt(int x, int y);
  // The frame's widget (input); lives as long as the frame host.
  RenderWidgetHost* GetRenderWidgetHost() const { return widget_.get(); }

  // Asks the renderer to make the page and this main frame, with the size,
  // scale, visibility and focus of the contents' view (`hidden` is used for
  // a contents without one).
  void CreatePage(bool hidden);
  // The page of a window its opener's renderer makes itself: this frame's
  // ids and ends go in the opener's CreateNewWindow reply. Its initial
  // empty document belongs to `creator_url`'s document, so it may navigate
  // as that document could (web_contents_new_window.cc).
  void CreatePageForOpener(const CanonicalUrl& creator_url,
                           CreateNewWindowReply* reply);
  bool made_for_opener() const { return made_for_opener_; }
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
  WeakPtr<RenderFrameHostImpl> GetWeakPtr() {
    return weak_factory_.GetWeakPtr();
  }
  // Storage of the committed document (render_frame_host_storage.cc): its
  // copy of the area is stale; another page of its origin changed an area.
  void ResetStorageArea(StorageAreaKind kind);
  void DispatchStorageEvent(const StorageEventRecord& event);

  void CommitNavigation(NavigationRequest* navigation,
                        const LoaderResponseHead& head,
                        ipc::DataPipeConsumer body);
  void CommitFailedNavigation(NavigationRequest* navigation, int net_error);
  // Sends a history move to another entry of the committed document
  // (render_frame_host_impl_same_document.cc).
  void CommitSameDocumentNavigation(SameDocumentNavigation* navigation,
                                    const std::string& page_state,
                                    int history_index,
                                    int history_length);
  // A document committed here (not the initial empty one, not an error
  // document): same-document navigations may run in it.
  bool CanNavigateInDocument() const {
    return live_ && committed_id_ != 0 && !committed_is_error_;
  }

  // RenderFrameHost (render_frame_host_script.cc): through
  // FrameControl.ExecuteScript; the renderer's answer is checked (a value
  // that was not asked for or is no clone message is a bad message). A
  // script still running when the renderer or this host goes is answered
  // with an error.
  void ExecuteScript(FrameScriptParams params,
                     FrameScriptCallback callback) override;
  // Sends the page the screen and window geometry it reads
  // (render_frame_host_window.cc).
  void SendScreenInfo();

  // The document's going (render_frame_host_close.cc).
  // The committed document reported a beforeunload listener.
  bool HasBeforeUnloadListener() const;
  // Runs the document's beforeunload listeners; `answer` runs once, never
  // inside this call, with whether the page asks to stay: false when the
  // renderer does not answer within `timeout`, goes, or this host goes.
  void DispatchBeforeUnload(TimeDelta timeout,
                            OnceCallback<void(bool asks_to_stay)> answer);
  // Runs the document's pagehide and unload handlers; `done` runs once they
  // ran (what they sent came first) or the renderer went; it may never run
  // when this host goes first.
  void RunUnloadHandlers(OnceClosure done);
  // The frame tree (render_frame_host_child_frames.cc): the host of the
  // parent frame (null for a main frame) and of the child frames, in
  // document order of their elements.
  RenderFrameHostImpl* GetParent() const;
  std::vector<RenderFrameHostImpl*> GetChildren() const;
  // The child frames and theirs go (the document holding their elements
  // went); watchers hear of each.
  void DetachAllChildFrames();

  // Transient user activation as the main process saw it: a mouse down or
  // key down it sent the frame's widget, or a script it ran with a user
  // gesture, in the last five seconds, in the committed document.
  // (render_frame_host_page_requests.cc)
  void NotifyUserActivation();
  bool HasTransientUserActivation() const;
  // The committed document holds the page's fullscreen element.
  bool IsFullscreen() const { return fullscreen_; }
  // The main process ends the document's fullscreen: the renderer drops its
  // fullscreen element and the embedder hears of it.
  void ExitFullscreenFromBrowser();
  // The page's web sockets still connected (render_frame_host_web_sockets.cc).
  size_t web_socket_count_for_testing() const;
  // Serves FramePageRequests on `receiver` beside the renderer's connection:
  // ContentTestApi::FirePageRequest sends the renderer's records on it
  // (render_frame_host_page_requests.cc).
  void BindPageRequestsForTesting(
      ipc::PendingReceiver<FramePageRequests> receiver);

 private:
  class PageRequests;
  class PageResources;
  class SubresourceLoads;
  class WebSockets;

  void RegisterHandlers();
  void RegisterCloseHandlers();
  // The frame's focus report (render_frame_host_commands.cc).
  void RegisterCommandHandlers();
  void OnDidDispatchBeforeUnload(BeforeUnloadAnswerRecord record);
  void OnDidAddBeforeUnloadListener(BeforeUnloadListenerRecord record);
  void AnswerBeforeUnload(int64_t dispatch_id, bool asks_to_stay);
  // Every question still open is answered "may go", from tasks.
  void AnswerPendingBeforeUnloads();
  // The sub-frames' messages (render_frame_host_child_frames.cc).
  void RegisterChildFrameHandlers();
  void OnCreateChildFrame(CreateChildFrameRecord record,
                          ipc::ReplyCallback<CreateChildFrameReply> reply);
  void OnDetachChildFrame(DetachChildFrameRecord record);
  // Hands a new child frame's ids and ends to its parent's renderer, which
  // makes the frame from them; its initial empty document acts for
  // `creator_url`'s document.
  void CreateChildFrameInRenderer(const CanonicalUrl& creator_url,
                                  CreateChildFrameReply* reply);
  // The origin a document at `url` commits with here: a sub-frame's
  // about:blank and about:srcdoc take their creator's
  // (render_frame_host_child_frames.cc).
  std::string CommitOriginFor(const CanonicalUrl& url) const;
  // The URL a document at `url` acts as for its origin and sub-resources:
  // a sub-frame's about:srcdoc document its creator's, else `url`.
  const CanonicalUrl& DocumentUrlActedFor(const CanonicalUrl& url) const;
  // A sub-frame's navigation: no history entry, no process change. A
  // form's POST carries `post_body`; an about:srcdoc load shows `srcdoc`.
  void BeginSubFrameNavigation(const CanonicalUrl& url,
                               scoped_refptr<UploadBody> post_body,
                               std::string post_content_type,
                               std::optional<std::string> srcdoc);
  // Whether the srcdoc text of `record` (for `url`) is one this frame's
  // renderer may send; reports a bad message when not.
  bool CheckSrcdocNavigation(const CanonicalUrl& url,
                             const BeginNavigationRecord& record);
  // Object URL documents (render_frame_host_object_urls.cc). Whether this
  // frame's renderer may hold the document of the object URL `url`: its
  // origin is the frame's own (its creator's before its first commit) or,
  // for a sub-frame, its parent's, by this process's records; never "null".
  bool MayShowObjectUrlDocument(const CanonicalUrl& url) const;
  // The page exists in the renderer (sent, or made there for its opener):
  // its preferences, input, view state and screen go to it.
  void DidCreatePage();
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
  // render_frame_host_open_url.cc.
  void RegisterOpenUrlHandler();
  void OnOpenUrl(OpenUrlRecord record);
  void OnBeginNavigation(BeginNavigationRecord record);
  // The method, body and content type of a page's navigation (a form's
  // POST): false after ending the renderer for a record no page can send.
  // A POST's body comes back in `post_body`. (render_frame_host_forms.cc)
  void OnRunFileChooser(FileChooserRecord record,
                        ipc::ReplyCallback<FileChooserReply> reply);
  // Serves ClipboardHost requests unless the browser client gave its own.
  void AddClipboardBinder(FrameInterfaceBinderMap* binders);
  // The chosen files' host (render_frame_host_files.cc): form submissions
  // with files and reads of them, for granted paths only.
  void AddFileHostBinder(FrameInterfaceBinderMap* binders);
  bool IsGrantedFile(const std::string& path) const;
  void OnSubmitFormWithParts(FormSubmissionRecord record);
  void OnReadChosenFile(ChosenFileReadRecord record,
                        ipc::ReplyCallback<ChosenFileReadReply> reply);
  // A form's POST of `body` in this frame, main or sub-frame.
  void BeginFormNavigation(const CanonicalUrl& url,
                           scoped_refptr<UploadBody> body,
                           std::string content_type);
  // The size and time of a regular file; false for anything else.
  static bool DescribeChosenFile(const NativePath& path,
                                 ChosenFileInfoRecord* info);
  // Serves FramePageRequests (render_frame_host_page_requests.cc).
  void AddPageRequestsBinder(FrameInterfaceBinderMap* binders);
  PageRequests* GetPageRequests();
  // What a document's navigator says: for a main-frame `navigation` its
  // user agent override, otherwise the override mode of the contents'
  // committed entry (render_frame_host_page_requests.cc).
  NavigatorInfoRecord NavigatorInfoFor(
      const NavigationRequest* navigation) const;
  // The page's notification permission: what Notification.permission says
  // from the frame's facts and what requestPermission answers.
  PageNotificationPermission NotificationPermission() const;
  // Serves FrameWebSocketHost; the document's going drops its sockets
  // (render_frame_host_web_sockets.cc).
  void AddWebSocketBinder(FrameInterfaceBinderMap* binders);
  void CloseWebSockets();
  // Serves FramePageResources (render_frame_host_page_resources.cc).
  void AddPageResourcesBinder(FrameInterfaceBinderMap* binders);
  // The document went or lost fullscreen: the embedder hears of it.
  void LeaveFullscreen();
  bool CheckFormSubmission(const CanonicalUrl& url,
                           const BeginNavigationRecord& record,
                           scoped_refptr<UploadBody>* post_body);
  void OnDidCommitNavigation(DidCommitNavigationRecord record);
  void OnDocumentReady(FrameLoadRecord record);
  void OnDidFinishLoad(FrameLoadRecord record);
  void OnUpdateTitle(FrameTitleRecord record);
  void OnAddConsoleMessage(ConsoleMessageRecord record);
  void OnDidMeaningfulLayout(MeaningfulLayoutRecord record);
  void OnDidChangeBackgroundColor(BackgroundColorRecord record);
  // (render_frame_host_damage.cc)
  void OnDidDamagePage(PageDamageRecord record);
  void OnGetInterface(InterfaceRequestRecord record);
  void OnGetAssociatedInterface(InterfaceRequestRecord record);
  // Checks `record`, then binds it from `binders` (made and filled by the
  // browser client through `fill` on first use).
  void BindInterfaceRequest(
      InterfaceRequestRecord record,
      std::unique_ptr<FrameInterfaceBinderMap>& binders,
      void (ContentBrowserClient::*fill)(RenderFrameHost*,
                                         FrameInterfaceBinderMap*));
  // The page's window requests (render_frame_host_window.cc).
  void BindWindowRequests();
  void OnRunScriptDialog(ScriptDialogRecord record,
                         ipc::ReplyCallback<ScriptDialogReply> reply);
  void OnRequestMoveResize(WindowRectRecord record);
  // document.cookie and web storage (render_frame_host_storage.cc).
  void BindStorageRequests();
  // The committed document hears storage events of its origin.
  void RegisterForStorageEvents();
  void OnGetDocumentCookie(DocumentCookieRecord record,
                           ipc::ReplyCallback<DocumentCookieReply> reply);
  void OnSetDocumentCookie(DocumentCookieRecord record);
  void OnOpenStorageArea(OpenStorageAreaRecord record,
                         ipc::ReplyCallback<OpenStorageAreaReply> reply);
  void OnChangeStorageArea(StorageChangeRecord record);
  // Whether the committed document may use storage of `storage_key`; a key
  // that is not its origin ends the renderer (false).
  bool CheckStorageKey(const std::string& storage_key);
  void OnStorageChanged(StorageChangeRecord record,
                        StorageChangeOutcome outcome);
  void OnDidCommitSameDocumentNavigation(
      DidCommitSameDocumentNavigationRecord record);
  void OnGoToHistoryOffset(HistoryOffsetRecord record);
  // The history moves sent and not reported end unfinished (the document
  // they were for is gone, or the frame is).
  void AbortSameDocumentNavigations();
  void BadMessage(const std::string& reason);
  // The sub-resource factories by scheme of a document at `document_url`
  // committing here: the file loader under this process's grants for a file:
  // document, then what the browser client registers.
  LoaderFactoryMap SubresourceFactoriesFor(
      const CanonicalUrl& document_url) const;
  void OnExecuteScriptReply(uint64_t id,
                            bool want_result,
                            ipc::CallResult<ExecuteScriptReplyRecord> result);
  // Answers every script still waiting with `error`, from a task.
  void FailPendingScripts(const std::string& error);
  // Whether `navigation_id` names the committed document.
  bool IsCommittedDocument(int64_t navigation_id) const;

  const int process_id_;
  FrameTreeNode* const node_;
  const scoped_refptr<UrlLoaderFactory> network_factory_;
  const int32_t page_routing_id_;
  bool live_ = false;
  // A window made by its opener's script, or a sub-frame: its initial empty
  // document acts for the creator's document.
  bool made_for_opener_ = false;
  CanonicalUrl creator_url_;
  ipc::Remote<FrameControl> control_;
  // The clipboard connections the renderer asked for (at most a few).
  std::vector<std::unique_ptr<ClipboardHostImpl>> clipboard_hosts_;
  // The chosen-file connections the renderer asked for (at most a few).
  std::vector<std::unique_ptr<ipc::Receiver<FrameFileHost>>> file_hosts_;
  // A file chooser is open for the page (one at a time).
  bool file_chooser_open_ = false;
  // The page requests connection (the renderer's one per frame) and what
  // it decides on.
  std::unique_ptr<PageRequests> page_requests_;
  std::unique_ptr<WebSockets> web_sockets_;
  // The page resources connection (the renderer's one per frame).
  std::unique_ptr<PageResources> page_resources_;
  TimeTicks last_user_activation_;
  bool fullscreen_ = false;
  ipc::Receiver<FrameHostChannel> host_channel_;

  // Commits sent and not yet reported, in the order sent (the renderer
  // reports them in that order, also when a newer one replaced an older).
  struct PendingCommit {
    int64_t navigation_id = 0;
    CanonicalUrl url;
    bool is_error = false;
    int net_error = 0;
    // The user agent its navigation was overridden with (empty: none).
    std::string user_agent;
  };
  std::deque<PendingCommit> pending_commits_;
  // The committed document and what it reported.
  int64_t committed_id_ = 0;
  CanonicalUrl committed_url_;
  std::string committed_origin_;
  // The committed document's user agent override (empty: none): every
  // request it makes carries it.
  std::string committed_user_agent_;
  bool committed_is_error_ = false;
  int committed_error_ = 0;
  bool document_ready_ = false;
  bool load_finished_ = false;
  int meaningful_layouts_ = 0;  // bits by kind
  // History moves sent to the committed document and not yet reported, in
  // the order sent (the renderer reports them in that order).
  std::deque<int64_t> sent_same_document_navigations_;
  std::unique_ptr<SubresourceLoads> subresources_;
  const std::unique_ptr<RenderWidgetHost> widget_;
  // The interfaces the renderer may ask for, made on its first request.
  std::unique_ptr<FrameInterfaceBinderMap> interface_binders_;
  std::unique_ptr<FrameInterfaceBinderMap> associated_interface_binders_;
  // Scripts sent and not yet answered, by a number of this host.
  std::map<uint64_t, FrameScriptCallback> pending_scripts_;
  uint64_t last_script_id_ = 0;
  // beforeunload questions sent and not yet answered, by id; the last id
  // sent; the committed document (by navigation) that has a listener.
  std::map<int64_t, OnceCallback<void(bool)>> pending_before_unloads_;
  int64_t last_before_unload_id_ = 0;
  int64_t before_unload_listener_document_ = 0;
  WeakPtrFactory<RenderFrameHostImpl> weak_factory_{this};
};

}  // namespace engine

#endif  // ENGINE_CONTENT_BROWSER_RENDER_FRAME_HOST_IMPL_H_

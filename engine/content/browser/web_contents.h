// WebContents: the engine's host of one page: its browsing instance and
// renderer process, its frame tree (the main frame's FrameTreeNode), its
// navigations and what its documents report, told to WebContentsWatchers.
//
// Create() makes a contents with a page: its renderer is launched (or
// shared within the browsing instance) and asked to make the page with its
// initial empty document at once. A default-constructed contents has no page
// (the runtime's converters and user data use it so).
//
// A browser-initiated navigation to another site moves the page to a new
// renderer (see NavigationRequest); renderer-initiated ones never do.
//
// The contents owns the page's NavigationHistory and is its delegate: loads,
// back, forward, moves to an offset and reloads go through the history,
// which asks the contents to start a NavigationRequest for its pending
// entry; every main-frame commit (a page's own navigations too) updates the
// history before watchers hear the navigation finished.
//
// A page's window.open goes to the contents' WebContentsEmbedderHooks: an
// allowed window with script access is a contents in the same browsing
// instance and renderer, whose page the opener's renderer makes itself;
// one without (noopener, or the embedder's answer) gets a renderer of its
// own (web_contents_new_window.cc). A contents with a guest delegate has
// the delegate make the new contents, for either kind.
//
// When the renderer ends, watchers hear PrimaryMainFrameRenderProcessGone
// with its status and the contents is crashed until Reload() or LoadUrl()
// starts a new renderer. Destroying the contents closes the page; a renderer
// left with no page ends.
//
// Ownership: owned by whoever created it (a window, a view, the runtime's web
// contents object); the runtime attaches its script-facing object as user
// data. Threading: the UI thread.
#ifndef ENGINE_CONTENT_BROWSER_WEB_CONTENTS_H_
#define ENGINE_CONTENT_BROWSER_WEB_CONTENTS_H_

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/base/callback.h"
#include "engine/base/callback_list_subscription.h"
#include "engine/base/native_path.h"
#include "engine/base/observer_list.h"
#include "engine/base/ref_counted.h"
#include "engine/base/supports_user_data.h"
#include "engine/base/time.h"
#include "engine/base/weak_ptr.h"
#include "engine/content/browser/frame_script.h"
#include "engine/content/browser/navigation_history.h"
#include "engine/content/browser/navigation_history_delegate.h"
#include "engine/content/browser/render_process_host.h"
#include "engine/content/browser/web_contents_capture_handle.h"
#include "engine/content/browser/save_page_type.h"
#include "engine/content/common/canonical_url.h"
#include "engine/content/common/renderer_preferences.h"
#include "engine/content/interfaces/engine_web_preferences.h"
#include "engine/content/interfaces/frame_command_messages.h"
#include "engine/content/interfaces/frame_host_channel.h"
#include "engine/content/interfaces/frame_page_resources.h"
#include "engine/content/interfaces/page_view_messages.h"
#include "engine/geometry/size.h"
#include "engine/net/url_loader.h"
#include "engine/net/websocket/websocket.h"

namespace engine {

class DownloadManager;
class FrameTreeNode;
class GuestDelegate;
class NativeKeyboardEvent;
class NavigationRequest;
class RenderFrameHost;
class RenderFrameHostImpl;
class RenderWidgetHostView;
class RenderWidgetHost;
class SameDocumentNavigation;
class SiteInstance;
class StoragePartition;
class WebContentsEmbedderHooks;
class WebContentsWatcher;
struct CreateNewWindowRecord;
struct CreateNewWindowReply;
struct NewWindowRequest;
struct RoutedMessageRecord;
struct PageCursor;

class WebContents : public SupportsUserData,
                    public RenderProcessHostObserver,
                    public NavigationHistoryDelegate {
 public:
  struct CreateParams {
    // Made hidden (no visibility changes yet: recorded for the page).
    bool initially_hidden = false;
    // The view's first size in DIPs (the page's innerWidth and innerHeight).
    Size initial_size;
    // Where http(s) documents and sub-resources load from (a network
    // context's factory); without one they fail with
    // ERR_UNKNOWN_URL_SCHEME.
    scoped_refptr<UrlLoaderFactory> network_loader_factory;
    // Where the pages' web sockets connect (the same network context's);
    // without one they fail to connect.
    scoped_refptr<WebSocketFactory> network_websocket_factory;
    // Where the pages keep cookies (document.cookie) and local storage; it
    // must outlive the contents. Without one pages have neither (their
    // cookie reads answer "" and their storage calls throw).
    StoragePartition* storage_partition = nullptr;
    // The view this contents' view is placed in (a guest's windows: their
    // embedder's); it may go first. GetParentView() answers it.
    WeakPtr<RenderWidgetHostView> parent_view;
    // A window a page opens: with `opener`, the contents is made beside
    // that frame (its browsing instance and renderer, which makes the page
    // itself), without a page or a view of its own yet (the new-window road
    // has the opener's renderer make the page; CreateRenderWidgetHostView
    // makes the view). Valid during the call only.
    RenderFrameHostImpl* opener = nullptr;
    // The page asked for no opener (noopener or noreferrer).
    bool opener_suppressed = false;
  };

  static std::unique_ptr<WebContents> Create(const CreateParams& params);

  WebContents();
  ~WebContents() override;

  WeakPtr<WebContents> GetWeakPtr() { return weak_factory_.GetWeakPtr(); }

  void AddWatcher(WebContentsWatcher* watcher);
  void RemoveWatcher(WebContentsWatcher* watcher);

  // What the page asks of its embedder (keys, menus, dialogs, bounds,
  // screen, new windows, close, focus); null for the defaults, which refuse
  // new windows. See web_contents_embedder_hooks.h.
  void SetEmbedderHooks(WebContentsEmbedderHooks* hooks) {
    embedder_hooks_ = hooks;
  }
  WebContentsEmbedderHooks* GetEmbedderHooks() const {
    return embedder_hooks_;
  }
  // A guest page's delegate, which makes the windows its page opens; null
  // (the default) for the engine's own. See guest_delegate.h.
  void SetGuestDelegate(GuestDelegate* delegate) { guest_delegate_ = delegate; }
  GuestDelegate* GetGuestDelegate() const { return guest_delegate_; }
  // The screen or the window's bounds changed: the page reads the new
  // geometry (web_contents_window.cc).
  void NotifyScreenInfoChanged();
  // A frame of the page reported `cursor` (checked): the watchers hear it
  // (web_contents_page_hooks.cc).
  void NotifyCursorChanged(const PageCursor& cursor);
  // The frame whose window.open made this contents while it lives, else
  // null (also for noopener windows, which have none).
  RenderFrameHost* GetOpener() const;
  // Whether a page's window.open made this contents (its page may close it).
  bool WasOpenedByScript() const { return opened_by_script_; }
  // The user agent this contents' pages use instead of the browser's: the
  // User-Agent header of navigations whose entry overrides it, and what
  // navigator.userAgent reports. Empty for none (the default). Entries made
  // before a change keep their own override mode.
  void SetUserAgentOverride(std::string user_agent) {
    user_agent_override_ = std::move(user_agent);
  }
  const std::string& GetUserAgentOverride() const {
    return user_agent_override_;
  }

  // Starts a browser-initiated navigation of the main frame to `url`, typed
  // (an invalid URL is ignored, returning false). Replaces one that runs.
  // When the committed document has a beforeunload listener the page is
  // asked first (DispatchBeforeUnload); the navigation starts only once it
  // may go, and not at all when it stays. Reload() asks the same way.
  bool LoadUrl(const CanonicalUrl& url);
  // The same through NavigationHistory::LoadUrl with `params`.
  bool LoadUrlWithParams(const NavigationLoadParams& params);
  // Loads the last committed entry again (or the URL being loaded when
  // nothing committed yet), in a new renderer when the old one ended. False
  // when there is nothing to load.
  bool Reload();

  // Runs script in the main frame's current document (see
  // RenderFrameHost::ExecuteScript); a contents without a page answers
  // with an error.
  void ExecuteScript(FrameScriptParams params, FrameScriptCallback callback);

  // Saves the page to `main_file` in the `type` format, the resources of a
  // complete save in `resources_dir` (save_page_job.h), through a new item
  // of `downloads`, which its observers hear of before this returns. False
  // when the save cannot start (no live page with a committed document, no
  // item); the item tells how it ends.
  bool SavePage(const NativePath& main_file,
                const NativePath& resources_dir,
                SavePageType type,
                DownloadManager* downloads);

  // Closing the page (web_contents_close.cc).
  // Asks the page whether it may go: its beforeunload listeners run in the
  // renderer; when the page asks to stay, `auto_cancel` keeps it, else the
  // embedder's RunBeforeUnloadDialog decides (no hooks: it goes). `callback`
  // runs once with true when the page may go: at once (inside this call)
  // for a page without a beforeunload listener or without a live renderer,
  // and when the renderer does not answer within the before-unload timeout
  // (a page that never yields), goes, or the page's frame changes.
  void DispatchBeforeUnload(bool auto_cancel,
                            OnceCallback<void(bool proceed)> callback);
  // Closes the page the way a user closes a window: beforeunload as above;
  // when it may go, its pagehide and unload handlers run (their console
  // messages reach watchers first), then the embedder's CloseContents is
  // asked to close it (nothing without hooks: the owner destroys the
  // contents). A page that stays stays open; a second ClosePage replaces an
  // unfinished one. Destroying a contents directly still runs its page's
  // pagehide and unload in a live renderer, but nobody hears from them.
  void ClosePage();
  // How long a renderer has to answer beforeunload (and to run its unload
  // handlers on ClosePage) before the page goes anyway; 3 s unless set.
  void SetBeforeUnloadTimeout(TimeDelta timeout) {
    before_unload_timeout_ = timeout;
  }

  // Back, forward, offsets and indices, reloads of a kind; the entries.
  NavigationHistory& GetNavigationHistory() { return *history_; }

  // Null for a contents without a page.
  RenderFrameHost* GetPrimaryMainFrame() const;
  FrameTreeNode* GetPrimaryFrameTree() const { return root_.get(); }
  // The frame host with that node id, or null.
  RenderFrameHost* FindFrameByFrameTreeNodeId(int frame_tree_node_id) const;
  // Calls `visit` with every current frame host of the tree, main frame
  // first, in pre-order (web_contents_frames.cc). `visit` must not change
  // the tree.
  void ForEachRenderFrameHost(
      const RepeatingCallback<void(RenderFrameHost*)>& visit) const;
  SiteInstance* GetSiteInstance() const { return site_instance_.get(); }
  StoragePartition* storage_partition() const { return storage_partition_; }
  UrlLoaderFactory* network_loader_factory() const {
    return network_loader_factory_.get();
  }
  WebSocketFactory* network_websocket_factory() const {
    return network_websocket_factory_.get();
  }
  // The main frame's process while it lives, else null.
  RenderProcessHost* GetRenderProcessHost() const;
  // The main frame's widget (input), or null for a contents without a
  // page. It changes with the main frame's host (a swap to a new renderer).
  RenderWidgetHost* GetRenderWidgetHost() const;

  // The main widget's view (bounds, scale, focus, visibility, background,
  // copies); null for a contents without a page.
  RenderWidgetHostView* GetRenderWidgetHostView() const { return view_.get(); }
  // For a contents made beside its opener, which has none: makes the view
  // (hidden when the contents is, else shown; its page follows) and answers
  // it. Answers the view it has otherwise, and null without a page.
  RenderWidgetHostView* CreateRenderWidgetHostView();
  // CreateParams::parent_view while that view lives, else null.
  RenderWidgetHostView* GetParentView() const { return parent_view_.get(); }
  // The view was shown, hidden or occluded (the page's visibilityState).
  void WasShown();
  void WasHidden();
  void WasOccluded();
  PageVisibility GetVisibility() const;
  // Gives the page focus (its window's focus and document.hasFocus()).
  void Focus();

  // Page commands (web_contents_commands.cc). The editing commands run in
  // the focused frame's focused field (or editing host); nothing without a
  // page. See EditCommandRecord for what each does.
  void Undo();
  void Redo();
  void Cut();
  void Copy();
  // The general form: any command EditCommandRecord names, with its text.
  void ExecuteEditCommand(const std::string& command, const std::string& text);
  void Paste();
  void PasteAndMatchStyle();
  void Delete();
  void SelectAll();
  void Unselect();
  // The Delete key's edit: the selection, else the character after the
  // caret; and the caret to the field's start or end.
  void DeleteForward();
  void MoveToStart();
  void MoveToEnd();
  // Moves the focused field's selection ends (AdjustSelectionRecord). No
  // selection menu is shown here: `show_selection_menu` is accepted and
  // left unused.
  void AdjustSelectionByCharacterOffset(int start_adjust,
                                        int end_adjust,
                                        bool show_selection_menu);
  // Replaces the selection with `text`; the spelling form replaces the word
  // at the caret when nothing is selected.
  void Replace(const std::u16string& text);
  void ReplaceMisspelling(const std::u16string& text);
  // Ends the search that runs (see Find) with what `action` says.
  void StopFinding(StopFindAction action);
  // The frame that last had an element take focus while it lives, else the
  // main frame; null without a page.
  RenderFrameHost* GetFocusedFrame() const;
  // Find in page: `request_id` (above 0) names the search; every frame's
  // document counts the matches of `text`; once all answered, the active
  // match is chosen (the first, or the last going backward; `find_next`
  // steps from the previous search's active match of the same text, with
  // wrap-around) and selected in its frame, and the embedder's FindReply
  // hears the final result. A newer search makes an older one's answers
  // be ignored.
  struct FindOptions {
    bool forward = true;
    bool find_next = false;
    bool match_case = false;
  };
  void Find(int request_id,
            const std::u16string& text,
            const FindOptions& options);
  // For the frame host: an element of `frame`'s committed document took
  // focus.
  void SetFocusedFrame(RenderFrameHostImpl* frame);
  // Whether a frame of the page shows a fullscreen element, and ending that
  // from the main process: each such frame's document drops its element
  // (and fires fullscreenchange) and the embedder hears the page leave
  // (web_contents_fullscreen.cc).
  bool HasFullscreenFrame() const;
  void ExitPageFullscreen();
  // The engine's own rule for Escape: a press of it while a frame holds
  // fullscreen ends the page's fullscreen; true then (the key is taken).
  // The default embedder hooks and contents without hooks apply it; an
  // embedder that pre-handles keys itself decides instead.
  bool ExitPageFullscreenOnEscape(const NativeKeyboardEvent& event);
  // Capturers copy the view while it is hidden: with one or more,
  // CanCopySurfaceNow does not ask for the view to be shown. A decrement
  // with none counted is ignored.
  void IncrementCapturerCount();
  void DecrementCapturerCount();
  int GetCapturerCount() const { return capturer_count_; }
  // A capture of `capture_size` pixels (web_contents_capture.cc): counted
  // while the handle lives. Unless `stay_hidden`, a hidden page counts as
  // visible to itself meanwhile (its visibilityState, its timers).
  // `stay_awake` and `is_activity` say whether the capture keeps the machine
  // awake and is the user's doing; there is no power state here to hold.
  [[nodiscard]] CaptureHandle IncrementCapturerCount(const Size& capture_size,
                                                     bool stay_hidden,
                                                     bool stay_awake,
                                                     bool is_activity);
  // Capturers that do not stay hidden.
  int GetVisibleCapturerCount() const { return visible_capturer_count_; }
  // The page's preferences: the engine's defaults as the browser client's
  // OverrideWebPreferences left them when the contents was made; every
  // renderer the page lives in gets them before its first commit.
  const EngineWebPreferences& GetWebPreferences() const {
    return web_preferences_;
  }

  const CanonicalUrl& GetLastCommittedUrl() const;
  // The zoom level the page shows at: its storage partition's
  // ZoomLevelMap's level for it (0 without a partition). SendPageZoomLevel
  // tells the main frame's renderer (every main-frame commit does, and so
  // does every change of the map once a commit happened)
  // (web_contents_zoom.cc).
  double GetPageZoomLevel() const;
  void SendPageZoomLevel();
  const std::string& GetTitle() const { return title_; }
  // What the main document declares (web_contents_page_resources.cc): its
  // icon candidates as last reported, and its theme colour (ARGB; none
  // without one).
  const std::vector<FaviconCandidate>& GetFaviconCandidates() const {
    return favicon_candidates_;
  }
  std::optional<uint32_t> GetThemeColor() const { return theme_color_; }
  bool IsLoading() const { return loading_; }
  // The renderer ended and no new one was started since.
  bool IsCrashed() const { return crashed_; }
  TerminationStatus GetCrashedStatus() const { return crashed_status_; }

  // The renderer-side settings (web_contents_settings.cc). Changes made
  // through the mutable record reach the renderers with
  // SyncRendererPreferences, which counts its pushes (the engine's renderers
  // run no real-time connections: the record stays on this side).
  const RendererPreferences& GetRendererPreferences() const {
    return renderer_preferences_;
  }
  RendererPreferences* GetMutableRendererPreferences() {
    return &renderer_preferences_;
  }
  void SyncRendererPreferences();
  int renderer_preferences_push_count() const {
    return renderer_preferences_pushes_;
  }
  // The page's sound: muted by the embedder, and whether it plays sound
  // now (never: the engine's pages have no media output).
  void SetAudioMuted(bool muted) { audio_muted_ = muted; }
  bool IsAudioMuted() const { return audio_muted_; }
  bool IsCurrentlyAudible() const { return false; }

  // For the frame host and navigations of this contents.
  // A browser-initiated navigation to `url` is starting: when it goes to
  // another site than the committed document's, a speculative frame host in
  // a new browsing instance and renderer is made for it.
  void PrepareFrameForSite(const CanonicalUrl& url);
  // The current document asked to navigate to `url` (checked by the frame
  // host); it never changes renderer. With `should_replace_entry` the new
  // document takes the current entry's place. A `post_body` makes it a POST
  // (a submitted form) with that body and `post_content_type`. An object
  // URL's navigation carries the `object_url_document` the renderer read.
  void BeginRendererNavigation(
      const CanonicalUrl& url,
      bool should_replace_entry = false,
      scoped_refptr<UploadBody> post_body = nullptr,
      std::string post_content_type = std::string(),
      std::optional<std::string> object_url_document = std::nullopt);
  // The speculative frame host committed: it becomes the current one.
  void SwapToSpeculativeFrame();
  // The navigation that had a speculative frame host ended without it.
  void DiscardSpeculativeFrame();
  void NotifyNavigationStarted(NavigationRequest* navigation);
  void NotifyRedirected(NavigationRequest* navigation);
  void NotifyReadyToCommit(NavigationRequest* navigation);
  void NotifyNavigationFinished(NavigationRequest* navigation);
  void NotifyDocumentReady(RenderFrameHostImpl* frame);
  void NotifyLoadFinished(RenderFrameHostImpl* frame,
                          bool is_error_page,
                          int net_error);
  void NotifyTitle(RenderFrameHostImpl* frame, const std::string& title);
  // `frame`'s committed document reported its first visually non-empty
  // layout (checked by the frame host); watchers hear the main frame's
  // (web_contents_page_notices.cc).
  void NotifyFirstVisuallyNonEmptyLayout(RenderFrameHostImpl* frame);
  // The main frame's checked icon candidates and theme colour; watchers
  // hear every candidate list and each change of colour.
  void NotifyFaviconCandidates(RenderFrameHostImpl* frame,
                               std::vector<FaviconCandidate> candidates);
  void NotifyThemeColor(RenderFrameHostImpl* frame,
                        std::optional<uint32_t> color);
  void NotifyConsoleMessage(RenderFrameHostImpl* frame,
                            const ConsoleMessageRecord& message);
  // The sub-frames (web_contents_frames.cc): a child frame host was made
  // (watchers hear RenderFrameCreated); `node`, a sub-frame's node, and its
  // subtree go (watchers hear RenderFrameDeleted, deepest first).
  void NotifySubFrameCreated(RenderFrameHostImpl* frame);
  void RemoveSubFrame(FrameTreeNode* node);
  // A sub-frame's navigation ended: when uncommitted, the frame stops
  // holding its parent's load.
  void NotifySubFrameNavigationEnded(NavigationRequest* navigation);
  // window.open of `opener` (checked by the frame host): the embedder
  // decides, the new contents is made and `reply` answered before the
  // embedder gets it (web_contents_new_window.cc).
  void CreateNewWindow(RenderFrameHostImpl* opener,
                       const CreateNewWindowRecord& record,
                       OnceCallback<void(CreateNewWindowReply)> reply);
  // window.close() of a page opened by script; window.focus() and blur().
  void RequestCloseFromPage();
  void RequestFocusFromPage(bool focus);
  // A page opened without script access posts to (or navigates) its opener,
  // which lives in another renderer.
  void RouteMessageToOpener(const RoutedMessageRecord& message,
                            const std::string& source_origin);
  void NavigateOpenerFromPage(const CanonicalUrl& url);
  // The same the other way: the page of `sender` (this contents' main
  // frame) posts to, closes or navigates a window it opened in another
  // renderer, named by its main frame's node id. Windows that went, or that
  // it did not open, are left alone.
  void RouteMessageToOpenedWindow(RenderFrameHostImpl* sender,
                                  int32_t window_id,
                                  const RoutedMessageRecord& message,
                                  const std::string& source_origin);
  void CloseOpenedWindow(RenderFrameHostImpl* sender, int32_t window_id);
  void NavigateOpenedWindow(RenderFrameHostImpl* sender,
                            int32_t window_id,
                            const CanonicalUrl& url);

  // Same-document navigations (web_contents_same_document.cc).
  // `frame`'s document changed its URL or history state in place (checked
  // by the frame host): for `navigation_id` 0 the page's own navigation,
  // else the history move of that id. The history records it, then
  // watchers hear it finished.
  void DidCommitSameDocumentNavigation(RenderFrameHostImpl* frame,
                                       int64_t navigation_id,
                                       const CanonicalUrl& url,
                                       std::string page_state,
                                       bool should_replace_entry);
  // The history moves sent to `frame` end unfinished with ERR_ABORTED.
  void AbortSameDocumentNavigations(const RenderFrameHostImpl* frame);
  // The page asks to move by `offset` entries (0 reloads).
  void GoToOffsetFromRenderer(int offset);
  // Where the entry a commit is for will stand: its index and the number of
  // entries once it committed (a new entry, or one replacing the current,
  // when `entry_id` names none of the list).
  void GetHistoryPositionForCommit(int32_t entry_id,
                                   bool should_replace_entry,
                                   int* index,
                                   int* length) const;

  // Inner contents (web_contents_inner.cc): a page shown in a sub-frame of
  // this one, its own renderer, as a guest page is in its embedder. The
  // outer contents owns it; the inner goes with the outer frame's node or
  // with the outer contents. The outer frame's document sees the inner
  // page's view size as its window's inner size. `outer_frame` must be a
  // sub-frame of this contents and `*inner` a contents in no outer one;
  // then it takes `*inner` (a page shown in that frame before goes) and
  // answers true. Otherwise `*inner` is left to the caller.
  bool AttachInnerWebContents(std::unique_ptr<WebContents>* inner,
                              RenderFrameHost* outer_frame);
  // Takes this inner contents out of its outer contents (the caller owns it
  // then, to attach elsewhere); null when it is in none.
  std::unique_ptr<WebContents> DetachFromOuterContents();
  // The contents this one is attached in, and the frame, or null.
  WebContents* GetOuterWebContents() const { return outer_contents_.get(); }
  RenderFrameHost* GetOuterFrame() const;
  std::vector<WebContents*> GetInnerWebContents() const;
  // The view's geometry reaches the outer frame's document (the view calls
  // it when the geometry changes).
  void SendGeometryToOuterFrame();

  // NavigationHistoryDelegate:
  NavigationHandle* NavigateToEntry(
      const EntryNavigationParams& params) override;
  // Tells the watchers (web_contents_page_notices.cc).
  void NotifyEntryCommitted(const EntryCommittedDetails& details) override;
  void NotifyEntriesPruned(const EntriesPrunedDetails& details) override {}
  void NotifyEntryChanged(const NavigationEntry& entry, int index) override {}
  // There is no dialog to ask: the reload waits until the embedder calls
  // ContinuePendingReload or CancelPendingReload on the history.
  void RequestRepostConfirmation() override {}

 private:
  friend class CaptureHandle;

  // Makes the main frame's host in the instance's process and the page in
  // the renderer; false when no renderer can be had.
  bool CreateMainFrame();
  // The parts of `params` every new contents takes: visibility, parent view,
  // network factories and storage partition.
  void TakeCommonCreateParams(const CreateParams& params);
  // Create() for params with an opener (web_contents_new_window.cc).
  static std::unique_ptr<WebContents> CreateBesideOpener(
      const CreateParams& params);
  // Sends a history move to an entry of the committed document, which can
  // take it; null when a watcher ended it as it started.
  NavigationHandle* StartSameDocumentHistoryMove(
      const EntryNavigationParams& params);
  void Observe(RenderProcessHost* process);
  // A load or reload of a page with a beforeunload listener: asks it first
  // and runs `load` once it may go; false when there is nothing to ask.
  bool AskBeforeUnloadThen(OnceCallback<void(WebContents*)> load);
  void OnBeforeUnloadAnswer(bool auto_cancel,
                            OnceCallback<void(bool proceed)> callback,
                            bool asks_to_stay);
  void ContinueClose(uint64_t road, bool proceed);
  void FinishClose(uint64_t road);
  void SetLoading(bool loading);
  // The windows this contents opened in other renderers hear it went, and
  // so does its opener in another renderer.
  void TellRelatedWindowsOfEnd();
  // The live window with that main frame node id that `sender` opened in
  // another renderer, or null.
  WebContents* FindRemoteOpenedWindow(RenderFrameHostImpl* sender,
                                      int32_t window_id) const;

  // RenderProcessHostObserver:
  void RenderProcessExited(RenderProcessHost* host,
                           const TerminationInfo& info) override;
  void RenderProcessHostDestroyed(RenderProcessHost* host) override;

  bool hidden_ = false;
  std::unique_ptr<RenderWidgetHostView> view_;
  int capturer_count_ = 0;
  int visible_capturer_count_ = 0;
  WebContentsEmbedderHooks* embedder_hooks_ = nullptr;
  GuestDelegate* guest_delegate_ = nullptr;
  WeakPtr<RenderWidgetHostView> parent_view_;
  EngineWebPreferences web_preferences_;
  scoped_refptr<UrlLoaderFactory> network_loader_factory_;
  scoped_refptr<WebSocketFactory> network_websocket_factory_;
  StoragePartition* storage_partition_ = nullptr;
  scoped_refptr<SiteInstance> site_instance_;
  scoped_refptr<SiteInstance> speculative_site_instance_;
  std::unique_ptr<FrameTreeNode> root_;
  std::vector<RenderProcessHost*> observed_processes_;
  ObserverList<WebContentsWatcher> watchers_;
  std::string title_;
  std::vector<FaviconCandidate> favicon_candidates_;
  std::optional<uint32_t> theme_color_;
  bool loading_ = false;
  bool crashed_ = false;
  RendererPreferences renderer_preferences_;
  int renderer_preferences_pushes_ = 0;
  bool audio_muted_ = false;
  TerminationStatus crashed_status_ = TerminationStatus::kNormalExit;
  CanonicalUrl loading_url_;
  CallbackListSubscription zoom_subscription_;
  // Set when NavigateToEntry starts a request.
  bool navigation_started_ = false;
  // History moves inside the committed document, sent and not yet reported.
  std::vector<std::unique_ptr<SameDocumentNavigation>>
      same_document_navigations_;
  // The opener's frame node (0 for none) and whether script opened this.
  int opener_frame_tree_node_id_ = 0;
  bool opened_by_script_ = false;
  std::string user_agent_override_;
  // The page commands' state (web_contents_commands.cc): the focused
  // frame's node (0: none known), and the search that runs.
  int focused_frame_tree_node_id_ = 0;
  struct FindSession {
    // The search that runs (0: none); its frames' counts in tree order (-1
    // while a frame has not answered) and how many are still due.
    int request_id = 0;
    std::u16string text;
    FindOptions options;
    std::vector<std::pair<int, int>> counts;
    size_t pending = 0;
    // The last finished search, where find_next steps from (its active
    // ordinal; 0 when none is selected).
    std::u16string last_text;
    bool last_match_case = false;
    int last_active = 0;
  };
  std::unique_ptr<FindSession> find_;
  void OnFrameFindReply(int request_id,
                        int frame_tree_node_id,
                        int matches);
  void SendEditCommand(const char* command, const std::u16string& text);
  // Its opener lives in another renderer.
  bool has_remote_opener_ = false;
  // Windows this contents opened in other renderers, with their opener.
  std::vector<WeakPtr<WebContents>> remote_opened_windows_;
  // The close road: its timeout, the number of the ClosePage that runs (an
  // older one's answers are ignored), and the same for the loads waiting on
  // beforeunload.
  TimeDelta before_unload_timeout_ = TimeDelta::FromSeconds(3);
  uint64_t close_road_ = 0;
  uint64_t before_unload_load_ = 0;
  bool loading_after_before_unload_ = false;
  // Inner contents by the node id of the outer frame they are shown in;
  // for an inner contents, its outer contents and frame node.
  struct InnerContents {
    int outer_frame_tree_node_id = 0;
    std::unique_ptr<WebContents> contents;
  };
  std::vector<InnerContents> inner_contents_;
  WeakPtr<WebContents> outer_contents_;
  int outer_frame_tree_node_id_ = 0;
  // Destroys the inner contents shown in `nodes`.
  void DestroyInnerContentsIn(const std::vector<FrameTreeNode*>& nodes);
  // Declared last but for the weak pointers: it goes first.
  std::unique_ptr<NavigationHistory> history_ =
      std::make_unique<NavigationHistory>(this);
  WeakPtrFactory<WebContents> weak_factory_{this};
};

}  // namespace engine

#endif  // ENGINE_CONTENT_BROWSER_WEB_CONTENTS_H_

// RendererFrame: one frame of a page in the renderer: its document, one V8
// context per (document, world), the commit road (the body read from its data
// pipe, decoded, parsed whole by gumbo and replayed so that each script runs
// when the replay reaches it), the lifecycle reports to the main process
// (FrameHostChannel) and the notifications to its observers.
//
// The document's scripts go through its ScriptRunner (script_runner.h): a
// parser-blocking external script pauses the replay while it loads through
// the commit's SubresourceLoaderChannel, the main thread serving other tasks
// meanwhile; deferred and module scripts run once the replay is done, before
// DOMContentLoaded; async ones as they arrive.
//
// A page navigates itself through `location` and links (FrameHostChannel.
// BeginNavigation); the renderer refuses file: URLs to documents that are no
// files itself. Fragment changes and history.pushState / replaceState change
// the document in place and are reported (DidCommitSameDocumentNavigation);
// history moves ask the main process, which sends moves to another entry of
// the document back as CommitSameDocumentNavigation (popstate, hashchange).
// See renderer_frame_navigation.cc.
//
// The frame starts with the initial empty document ("about:blank", no
// context until script asks for one) and sends nothing for it. A window its
// opener's script made in this renderer starts with one of the opener's
// origin, and a same-origin first document keeps its window and main-world
// context; otherwise each document's main world takes over the previous
// one's window proxy, so script holding the window keeps reaching it
// (window.open, openers and messages: dom_window_open.cc).
//
// A committed document's loader may be frozen (SetLoaderFreezeState, e.g.
// by an observer at DidCommitNavigation): the commit is reported at once,
// but the body stays queued, unread and unparsed, until it is released.
// The frame is ready for the main process's frame calls once its committed
// document made its document element (error documents and committed
// about:blank count, the initial empty document does not; each commit starts
// over, a reload too); see frame_ready_queue.h.
//
// Ownership: owned by the RenderThread (one frame per page for now).
// Threading: the renderer main thread, with the process's isolate.
#ifndef ENGINE_CONTENT_RENDERER_RENDERER_FRAME_H_
#define ENGINE_CONTENT_RENDERER_RENDERER_FRAME_H_

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/base/observer_list.h"
#include "engine/base/time.h"
#include "engine/base/weak_ptr.h"
#include "engine/content/common/canonical_url.h"
#include "engine/content/interfaces/frame_close_messages.h"
#include "engine/content/interfaces/frame_command_messages.h"
#include "engine/content/interfaces/frame_child_messages.h"
#include "engine/content/interfaces/clipboard_host.h"
#include "engine/content/interfaces/frame_control.h"
#include "engine/content/interfaces/frame_file_host.h"
#include "engine/content/interfaces/frame_fullscreen_messages.h"
#include "engine/content/common/window_open_disposition.h"
#include "engine/content/interfaces/frame_host_channel.h"
#include "engine/content/interfaces/frame_object_url_messages.h"
#include "engine/content/interfaces/frame_state_dump.h"
#include "engine/content/interfaces/frame_page_resources.h"
#include "engine/content/interfaces/frame_save_page_messages.h"
#include "engine/content/interfaces/frame_window_requests.h"
#include "engine/content/interfaces/frame_window_messages.h"
#include "engine/content/interfaces/renderer_control.h"
#include "engine/content/renderer/dom_storage.h"
#include "engine/content/renderer/dom_window_client.h"
#include "engine/content/renderer/html_replay.h"
#include "engine/content/renderer/renderer_frame_observer.h"
#include "engine/content/renderer/script_runner_client.h"
#include "engine/content/renderer/web_content_settings_client.h"
#include "engine/content/renderer/web_document.h"
#include "engine/ipc/receiver.h"
#include "engine/ipc/remote.h"
#include "v8.h"

namespace v8 {
class Isolate;
}

namespace engine {

class DomElement;

class ContentRendererClient;
class DomEvent;
class DomScriptContext;
class RendererFrameObserver;
class RendererPageView;
class WidgetInput;
class DatalistChangeNotifier;
struct BindWidgetInputRecord;
class LocalWebFrame;
class PageMetadataReporter;

namespace ipc {
class DataPipeWatcher;
}

// Whether a committed document's loader reads its body.
enum class LoaderFreezeState : int32_t {
  kNone = 0,
  // The body stays queued until the state goes back to kNone.
  kStrictFrozen = 1,
  kMaxValue = kStrictFrozen,
};

class RendererFrame : public HtmlReplayClient,
                      public DomWindowClient,
                      private DomFrameOwnerClient,
                      private ScriptRunnerClient {
 public:
  RendererFrame(v8::Isolate* isolate,
                ContentRendererClient* client,
                CreatePageRecord& page);
  RendererFrame(const RendererFrame&) = delete;
  RendererFrame& operator=(const RendererFrame&) = delete;
  ~RendererFrame() override;

  int32_t routing_id() const { return routing_id_; }
  int32_t page_routing_id() const { return page_routing_id_; }
  int32_t frame_tree_node_id() const { return frame_tree_node_id_; }
  bool is_main_frame() const { return !is_child_frame_; }
  WebDocument GetDocument() const { return WebDocument(document_.get()); }
  // True until the first commit.
  bool IsInitialEmptyDocument() const { return initial_empty_; }
  // The frame that made `context` (any world), or null.
  static RendererFrame* FromContext(v8::Local<v8::Context> context);
  // The embedder's view of this frame (same lifetime).
  LocalWebFrame* GetWebFrame() const { return web_frame_.get(); }
  uint64_t frame_token_high() const { return frame_token_high_; }
  uint64_t frame_token_low() const { return frame_token_low_; }
  // The committed document's origin, serialised ("null" for the initial
  // empty document and error documents).
  const std::string& GetSecurityOrigin() const;
  // How deep the observer notification running now is nested (1 for one the
  // frame sent itself, 0 when none runs).
  int notification_depth() const { return notification_depth_; }
  // Whether the committed document made its document element: its contexts
  // exist and its loader was released, so the frame serves the main
  // process's frame calls (observers hear OnDocumentElementCreated then).
  bool IsReadyForFrameCalls() const;

  // The committed document's loader. A frozen loader reads no more of its
  // body; releasing it goes on from a task. Once parsing began, freezing
  // does nothing.
  void SetLoaderFreezeState(LoaderFreezeState state);
  LoaderFreezeState GetLoaderFreezeState() const;

  // Holds the committed document's load event until the token returned is
  // passed back (a token of an older document is ignored).
  uint64_t BlockLoadEvent() override;
  void UnblockLoadEvent(uint64_t token) override;
  // After script the embedder ran: forwards the errors its listeners
  // reported and a changed title.
  void DidRunEmbedderScript();
  // The wrapper count of each live context of the document, by world.
  std::vector<std::pair<int, size_t>> GetWorldWrapperCounts() const;

  void AddObserver(RendererFrameObserver* observer);
  void RemoveObserver(RendererFrameObserver* observer);

  // The context of `world_id` for the current document, made on first use
  // (and announced to observers then); world 0 is the page's own.
  v8::Local<v8::Context> ScriptContextForWorld(int world_id);

  // A trusted MessageEvent wrapper in `context` for `event`, with the
  // message's data and ports and no origin or source (a message port's
  // delivery); empty when the frame has no MessageEvent interface.
  v8::MaybeLocal<v8::Object> NewMessageEventWrapper(
      v8::Local<v8::Context> context,
      DomEvent* event,
      v8::Local<v8::Value> data,
      v8::Local<v8::Array> ports);

  // Runs a classic script in world 0 of the current document as if it came
  // from `source_url`; an uncaught error becomes a console error. Runs the
  // microtasks afterwards.
  void ExecuteScript(const std::string& source,
                     const std::string& source_url,
                     int line = 1);

  // Sends a message to the page's console as the browser sees it.
  void AddConsoleMessage(ConsoleMessageLevel level,
                         std::string text,
                         int32_t line,
                         std::string source) override;

  // DomWindowClient (renderer_frame_window.cc):
  ScriptDialogAnswer RunScriptDialog(
      ScriptDialogKind kind,
      const std::string& message,
      const std::string& default_prompt_text) override;
  const std::string& GetWindowName() const override { return window_name_; }
  void SetWindowName(std::string name) override;
  const ScreenInfoRecord& GetScreenInfo() const override {
    return screen_info_;
  }
  void RequestMoveResize(const WindowRectRecord& bounds) override;
  // Hidden with background throttling on: timers run at most once a second
  // and animation frames stop (observers hear OnPageVisibilityChanged).
  bool IsHiddenAndThrottled() const override;
  DomFetchEnvironment GetFetchEnvironment() override;
  bool ReadChosenFile(const std::string& path,
                      uint64_t offset,
                      uint64_t length,
                      std::string* bytes) override;

  // The committed document's URL ("about:blank" before the first commit)
  // and the main process's id of the navigation that committed it (0 before
  // the first commit).
  const std::string& GetDocumentUrl() const;
  int64_t GetCommittedNavigationId() const;

  // The page's view: its visibility, focus and size as the main process
  // last told them.
  const RendererPageView& page_view() const { return *page_view_; }
  RendererPageView& mutable_page_view() { return *page_view_; }

  // Input from the main process for this page's widget (see widget_input.h).
  void BindWidgetInput(BindWidgetInputRecord record);

  // Transient user activation: a trusted mouse down or key down in the last
  // five seconds (fullscreen requests, clipboard writes and window.open's
  // user-gesture flag read it). Script-made events never give it.
  bool HasTransientUserActivation() const override;
  void NotifyUserActivation();
  // Bound on first use (renderer_frame_page_requests.cc).
  ipc::Remote<FramePageRequests>* GetPageRequests() override;
  const NavigatorInfoRecord* GetNavigatorInfo() override {
    return &navigator_info_;
  }
  // Bound on first use (renderer_frame_web_socket.cc).
  ipc::Remote<FrameWebSocketHost>* GetWebSocketHost() override;
  // Bound on first use (renderer_frame_page_resources.cc).
  ipc::Remote<FramePageResources>* GetPageResources();

  // Tests: the page's widget input (null until the main process bound it).
  WidgetInput* widget_input_for_testing() { return widget_input_.get(); }
  // Commits `text` into the page's focused field as input-method text, as
  // the main process's ImeCommitText does; nothing without a widget input.
  void CommitTypedText(const std::u16string& text);
  // Asks the main process to bind `end` to its interface `name` for this
  // frame (GetAssociatedBrowserInterface: one associated with the frame).
  // An interface the frame is not given closes `end`.
  void GetBrowserInterface(const std::string& name, ipc::ScopedEndpoint end);
  void GetAssociatedBrowserInterface(const std::string& name,
                                     ipc::ScopedEndpoint end);
  // The main process's request for interface `name` of this frame: the
  // first observer that takes `end` binds it; otherwise it is closed
  // (renderer_frame_interfaces.cc).
  void OnAssociatedInterfaceRequest(const std::string& name,
                                    ipc::ScopedEndpoint end);

  // The page's preferences from the main process (the engine's defaults
  // until they come); <script> elements run only with script enabled.
  const EngineWebPreferences& web_preferences() const {
    return web_preferences_;
  }
  void SetWebPreferences(const EngineWebPreferences& preferences) {
    web_preferences_ = preferences;
  }
  // Off: the page's scripts read other origins' responses without their
  // consent (no CORS check). On by default; applies from the next commit.
  void set_web_security_enabled(bool enabled) {
    web_security_enabled_ = enabled;
  }
  // What relative URLs of the document resolve against: the first
  // <base href> (resolved against the document's URL), else the URL.
  CanonicalUrl GetBaseUrl() const;

  // ---- Navigation from the page (renderer_frame_navigation.cc) ----
  // Navigates to `url` (absolute) as location or a link asks: another
  // fragment of this document changes it in place (popstate, then hashchange
  // in a task); any other URL goes to the main process, which may refuse.
  // With `replace` the current entry is replaced; the document's own URL is
  // always loaded in its entry's place. javascript: URLs do nothing, and a
  // file: URL from a document that is no file is refused with a console
  // error.
  void NavigateFromPage(const CanonicalUrl& url, bool replace);
  // Object URLs as documents (renderer_object_url_documents.cc). Whether
  // this document may show `url`'s document in a frame it navigates: false,
  // with a console error, for another origin's URL, an opaque origin's, a
  // type other than HTML or a document over the limit. When true,
  // `*document` (if given) holds the bytes, or nothing for a URL not
  // registered (the main process then fails the navigation).
  bool ReadObjectUrlForNavigation(const CanonicalUrl& url,
                                  std::optional<std::string>* document);
  // NavigateFromPage's road for an object URL: its document goes with the
  // navigation.
  void NavigateToObjectUrl(const CanonicalUrl& url, bool replace);
  // location.reload() of a sub-frame showing an object URL's document
  // reads it again from the store (or fails in the main process when the
  // URL is gone) in the frame itself; false for any other frame.
  bool ReloadObjectUrlSubFrame();
  // location.reload() or history.go(0) of a sub-frame: a new load of its
  // document (its srcdoc text again, an object URL's document again) in
  // the frame alone.
  void ReloadSubFrame();
  // Asks the main process to open `url` (absolute) as `disposition` says
  // (renderer_frame_open_url.cc). javascript: URLs do nothing; a file: URL
  // from a document that is no file is refused with a console error.
  void OpenUrlFromPage(const CanonicalUrl& url,
                       WindowOpenDisposition disposition);
  // A form's POST of `body` (of `content_type`) to the http(s) `url`.
  void SubmitFormFromPage(const CanonicalUrl& url,
                          std::string body,
                          std::string content_type);
  // A file input was clicked with a user gesture: asks the main process
  // for files (renderer_frame_editing.cc).
  void RunFileChooser(DomElement* input);
  // A form's POST whose body names chosen files (multipart) or is plain
  // text; the main process reads the files into the upload.
  void SubmitFormWithParts(const CanonicalUrl& url,
                           std::string content_type,
                           std::vector<FormBodyPartRecord> parts);
  // history.pushState / replaceState, checked by the caller: the document's
  // URL becomes `url` (one CanDocumentUrlBecome allows) and its state
  // `serialized_state` (nullopt: null), reported to the main process.
  void ChangeDocumentFromHistory(const CanonicalUrl& url,
                                 std::optional<std::string> serialized_state,
                                 bool replace);
  // history.back, forward, go and location.reload: asks the main process to
  // move by `offset` (0 reloads; a sub-frame reloads alone).
  void GoToHistoryOffset(int offset);
  int history_length() const { return history_length_; }
  // Whether the document may change its URL or history state in place:
  // not the initial empty document, nor an error document.
  bool CanChangeDocumentInPlace() const {
    return !initial_empty_ && !error_document_;
  }
  bool IsErrorDocument() const { return error_document_; }
  // history.state of the page's own world: deserialised once per state, so
  // that every read gives the same object; null without a state.
  v8::Local<v8::Value> GetHistoryState(v8::Local<v8::Context> context);
  // Makes `global` (the window's template) answer script of other origins
  // with the members windows share across origins (postMessage, closed,
  // close, focus, blur, opener, location to navigate, the window itself)
  // and a SecurityError for anything else (dom_window_open.cc).
  static void InstallCrossOriginAccess(v8::Isolate* isolate,
                                       v8::Local<v8::ObjectTemplate> global);
  // The window's frame relations (parent, top, frames, length,
  // frameElement, frames[i]) and the <iframe> element's contentWindow and
  // contentDocument (renderer_frame_relations.cc).
  static void InstallFrameRelations(v8::Isolate* isolate,
                                    v8::Local<v8::ObjectTemplate> global);
  static void InstallFrameOwnerMembers(v8::Isolate* isolate,
                                       v8::Local<v8::FunctionTemplate> element);
  // The <iframe> element's src and srcdoc (renderer_child_frame_sources.cc).
  static void InstallFrameOwnerSourceMembers(
      v8::Isolate* isolate,
      v8::Local<v8::FunctionTemplate> element);
  // The frame showing `document`, or null.
  static RendererFrame* FrameOfDocument(const DomDocument* document);

  // The frame a context made here belongs to, or null.
  static RendererFrame* FromScriptContext(DomScriptContext* context);
  WeakPtr<RendererFrame> GetWeakPtr() { return weak_factory_.GetWeakPtr(); }
  // The committed document's origin, serialised ("null" when opaque; a
  // script-made window's initial empty document has its creator's).
  const std::string& GetDocumentOrigin() const { return document_origin_; }

  // Window relations (dom_window_open.cc). The window `opener`'s script
  // made this one: its initial empty document takes the opener's origin,
  // the embedder sees it as `url` (the URL it opens for), and its page may
  // close it.
  void SetOpenedByScript(RendererFrame* opener,
                         std::string name,
                         const std::string& url);
  RendererFrame* opener() const { return opener_.get(); }
  // The embedder's answers about the document's content uses (null: none,
  // every use allowed; web_content_settings_client.cc).
  void set_content_settings_client(WebContentSettingsClient* client) {
    content_settings_client_ = client;
  }
  WebContentSettingsClient* content_settings_client() const {
    return content_settings_client_;
  }
  bool AllowsContentUse(WebContentUse use) override;
  // Whether the window has an opener, in this renderer or another.
  bool has_opener() const { return opener_.get() || has_remote_opener_; }
  // Sub-frames (renderer_child_frames.cc). A child frame is made by the
  // main process on its parent's request and lives in this renderer as a
  // page of its own, with its own document and window. Null when refused.
  RendererFrame* CreateChildFrame(const std::string& name);
  // Takes `child` (one of this frame's) out and tells the main process.
  void DetachChildFrame(RendererFrame* child);
  // The <iframe> element of the parent's document holding this frame (null
  // for a main frame, or once the element left).
  DomElement* owner_element() const { return owner_element_; }
  // The child frame an <iframe> element of this frame's document holds.
  RendererFrame* ChildFrameForOwner(const DomElement* element) const;
  // Makes this frame a child of `parent` (RenderThread, as it makes it).
  void AttachToParent(RendererFrame* parent);
  RendererFrame* parent_frame() const { return parent_frame_.get(); }
  RendererFrame* top_frame();
  // The live children, in the order made.
  std::vector<RendererFrame*> child_frames() const;
  // The frame a form's (or link's) `target` names from this one: itself for
  // none or "_self", its parent for "_parent", its top for "_top", else the
  // first frame of that name among its descendants, then in its top's tree;
  // null for "_blank" and when no frame has the name.
  RendererFrame* FindFrameForTarget(const std::string& target);
  // Navigates a child frame made by this frame's document; its first load
  // (or the navigation ending uncommitted) lets this document's load event
  // go. `srcdoc` is the text an about:srcdoc load shows.
  void NavigateChildFrame(RendererFrame* child,
                          const CanonicalUrl& url,
                          const std::string* srcdoc = nullptr);
  // Navigates `child` to what its <iframe> `element` names: the srcdoc
  // document when the element has one, else its src resolved against this
  // document (about:blank without one) (renderer_child_frame_sources.cc).
  void NavigateChildFrameToOwnerSource(RendererFrame* child,
                                       DomElement* element);
  const std::string& window_name() const { return window_name_; }
  // window.close() was accepted: the window reads closed from now on.
  bool IsClosing() const { return closing_; }

  // The document's going (renderer_frame_unload.cc). Fires pagehide and
  // unload at the window, once per document (never for the initial empty
  // document): on navigation away, on the main process's request and when
  // the page closes.
  void RunUnloadHandlers();
  // The window got a beforeunload listener: the main process hears of the
  // document's first.
  void DidAddBeforeUnloadListener();

  // Tests: the frame's channel to the main process, to send what a
  // compromised renderer would.
  ipc::Remote<FrameHostChannel>& frame_host_channel_for_testing() {
    return host_;
  }
  ipc::Remote<FrameFileHost>& file_host_for_testing() { return GetFileHost(); }
  // Tests: the frame's end of FrameControl, to answer what was never asked.
  scoped_refptr<ipc::EndpointCore> frame_control_core_for_testing() const {
    return control_.core_for_testing();
  }

 private:
  friend class RendererPageView;
  // The answer of IsHiddenAndThrottled() changed: each context's timers
  // re-plan (renderer_frame_window.cc).
  void OnThrottlingChanged();
  friend class WidgetInput;
  struct Document;

  void OnCommitNavigation(CommitNavigationRecord record);
  // DomWindowClient, cookies and web storage (renderer_frame_storage.cc).
  std::string GetDocumentCookie() override;
  void SetDocumentCookie(const std::string& line) override;
  DomStorageArea* GetStorageArea(StorageAreaKind kind) override;
  void RegisterStorageControl();
  void OnDispatchStorageEvent(StorageEventRecord record);
  void OnResetStorageArea(StorageAreaResetRecord record);
  // FrameControl's close messages (renderer_frame_unload.cc).
  void RegisterUnloadControl();
  // FrameControl's state dump into a file (renderer_frame_state_dump.cc).
  void RegisterStateDumpControl();
  void OnWriteStateDump(StateDumpRequestRecord record,
                        ipc::ReplyCallback<StateDumpReplyRecord> reply);
  // FrameControl's object URL reads (renderer_object_url_documents.cc).
  void RegisterObjectUrlControl();
  // FrameControl's document serialization for saving
  // (renderer_frame_save_page.cc).
  void RegisterSavePageControl();
  void OnSerializeForSave(SavePageRequestRecord record,
                          ipc::ReplyCallback<SavePageReplyRecord> reply);
  void OnReadObjectUrlDocument(
      ObjectUrlDocumentRequestRecord record,
      ipc::ReplyCallback<ObjectUrlDocumentReplyRecord> reply);
  void OnDispatchBeforeUnload(BeforeUnloadDispatchRecord record);
  void OnRunUnloadHandlers(PageUnloadRecord record,
                           ipc::ReplyCallback<PageUnloadReplyRecord> reply);
  void FirePageTransitionEvent(const char* type);
  // pageshow, after the document's load event.
  void FirePageShow();
  // The children go with the document holding their elements (the main
  // process drops its side at the next commit).
  void CloseChildFrames();
  void OnSubFrameNavigationEnded(SubFrameNavigationEndedRecord record);
  // The main process ended the page's fullscreen in this frame.
  void OnExitFullscreen(ExitFullscreenRecord record);
  // The document of the parent holding this frame's load gets it back.
  void ReleaseParentLoad();
  // A document of `url` commits in this child frame: it takes over the
  // parent's load holds of the navigations it ends (renderer_child_frames).
  void TakeParentLoadHoldsAtCommit(const std::string& url);
  // A main frame starts reporting its parsed document's icon candidates
  // and theme colour.
  void StartPageMetadataReports();
  // pagehide and unload in this frame's document and its children's, as
  // its element leaves.
  void FireUnloadInSubtree();
  // DomFrameOwnerClient: an <iframe> connected makes a child frame and
  // navigates it to its src (about:blank without one); one that left takes
  // its frame out.
  void FrameOwnerConnected(DomElement* element) override;
  void FrameOwnerDisconnected(DomElement* element) override;
  // A connected <iframe>'s src or srcdoc was set or removed: its frame
  // navigates to what the element names now (renderer_child_frame_sources.cc).
  void FrameOwnerSourceChanged(DomElement* element,
                               const std::string& name,
                               bool removed) override;
  // (renderer_frame_commands.cc)
  void DocumentElementFocused() override;
  // Tells the form-field client (renderer_frame_form_fields.cc).
  void FocusChangeCompleted(DomElement* blurred) override;
  // An about:srcdoc document resolves against its parent's base URL.
  void InheritSrcdocBaseUrl();
  // The window members of the main world and their messages
  // (dom_window_open.cc).
  void RegisterWindowControl();
  void InstallWindowMembers(v8::Local<v8::Context> context);
  // Main-world contexts of same-origin documents share a token, so their
  // windows script each other; an opaque origin has a token of its own.
  void SetMainWorldSecurityToken(v8::Local<v8::Context> context);
  // Whether a commit of `origin` keeps the initial empty document's window.
  bool ReusesInitialWindow(const std::string& origin) const;
  void OnSetRemoteOpener(RemoteOpenerRecord record);
  void OnDeliverMessage(DeliveredMessageRecord record);
  static void WindowCallback(const v8::FunctionCallbackInfo<v8::Value>& info);
  static void RelationCallback(const v8::FunctionCallbackInfo<v8::Value>& info);
  static void ChildWindowGetter(uint32_t index,
                                const v8::PropertyCallbackInfo<v8::Value>& info);
  // `frame`'s main-world window (made if need be), or null.
  v8::Local<v8::Value> WindowOf(RendererFrame* frame);
  // A window's frame from its global (null once its page or document went).
  static RendererFrame* FrameOfWindow(v8::Local<v8::Object> window);
  static void CrossOriginGetter(v8::Local<v8::Name> name,
                                const v8::PropertyCallbackInfo<v8::Value>& info);
  static void CrossOriginSetter(v8::Local<v8::Name> name,
                                v8::Local<v8::Value> value,
                                const v8::PropertyCallbackInfo<v8::Value>& info);
  static void CrossOriginCall(const v8::FunctionCallbackInfo<v8::Value>& info);
  // Navigates this frame to `target` resolved against `accessing`'s
  // document (script of another window assigning this one's location).
  void NavigateFromOtherWindow(v8::Local<v8::Context> accessing,
                               v8::Local<v8::Value> target);
  v8::Local<v8::Value> OpenWindow(v8::Local<v8::Context> context,
                                  const v8::FunctionCallbackInfo<v8::Value>& info);
  void PostMessageFromScript(v8::Local<v8::Context> context,
                             const v8::FunctionCallbackInfo<v8::Value>& info);
  void CloseFromScript();
  v8::Local<v8::Value> OpenerValue(v8::Local<v8::Context> context);
  v8::Local<v8::Object> RemoteOpenerProxy(v8::Local<v8::Context> context);
  // Fires a "message" event at the window, made in its main world. The
  // source is `source`'s window, or for a sender in another renderer
  // (`remote_source` not -1) the opener's stand-in (0) or that of the
  // window with that id. `ports` are the pipe ends of the message ports it
  // moves (from a window of this renderer).
  void DispatchMessageEvent(const std::vector<uint8_t>& data,
                            const std::string& source_origin,
                            const std::string& target_origin,
                            WeakPtr<RendererFrame> source,
                            int32_t remote_source = -1,
                            std::vector<ipc::ScopedEndpoint> ports = {});
  void OnOpenedWindowClosed(OpenedWindowRecord record);
  // The stand-in of a window this frame opened in another renderer.
  v8::Local<v8::Object> OpenedWindowProxy(v8::Local<v8::Context> context,
                                          int32_t window_id);
  static void OpenedWindowCallback(
      const v8::FunctionCallbackInfo<v8::Value>& info);
  void OnCommitFailedNavigation(CommitFailedNavigationRecord record);
  void OnCommitSameDocumentNavigation(
      CommitSameDocumentNavigationRecord record);
  // The URL of the committed document changes in place.
  void SetDocumentUrl(const std::string& url);
  // The history the next commit brings (from its record); applied when the
  // old document is released, before the new one's first script.
  void ApplyCommittedHistory();
  // The document's URL or history state changed: the report to the main
  // process, with this frame's page state.
  void ReportSameDocumentCommit(int64_t move_id, bool replace);
  // popstate with the current history state, then (fragment changed) a task
  // firing hashchange.
  void FireHistoryEvents(const std::string& old_url, bool fire_hashchange);
  void SetHistoryState(std::optional<std::string> serialized_state);
  void OnHostDisconnected();
  // Editing commands in the focused field (renderer_frame_editing.cc).
  void OnExecuteEditCommand(EditCommandRecord record);
  // The main process's clipboard, bound on first use.
  ipc::Remote<ClipboardHost>& GetClipboardHost();
  ipc::Remote<FrameFileHost>& GetFileHost();
  // Find in page, selection moves and image copies
  // (renderer_frame_commands.cc).
  void RegisterCommandControl();
  void OnFindInFrame(FindInFrameRecord record,
                     ipc::ReplyCallback<FindInFrameReplyRecord> reply);
  void OnSelectFindMatch(SelectFindMatchRecord record);
  void OnStopFinding(StopFindingRecord record);
  void OnAdjustSelection(AdjustSelectionRecord record);
  void OnCopyImageAt(CopyImageAtRecord record);
  // An editing command for the focused editing host (no text field).
  void EditHostWithCommand(DomDocument* document,
                           const EditCommandRecord& record);
  // FrameControl.ExecuteScript (script_execution.cc).
  void OnExecuteScript(ExecuteScriptRecord record,
                       ipc::ReplyCallback<ExecuteScriptReplyRecord> reply);

  // Runs `notify` for each observer, one level deeper.
  template <typename Notify>
  void NotifyObservers(Notify&& notify) {
    ++notification_depth_;
    for (RendererFrameObserver& observer : observers_)
      notify(observer);
    --notification_depth_;
  }
  void OnUpdateScreenInfo(ScreenInfoRecord record);

  // Replaces the document: releases the old one's contexts, makes the new
  // one and reports the commit. Returns false when the frame went away.
  void CommitDocument(int64_t navigation_id,
                      const std::string& url,
                      const std::string& origin,
                      int32_t http_status,
                      const std::string& method);
  void ReleaseDocument();
  void OnBodyReadable();
  // Reads the committed document's queued body unless its loader is frozen.
  void ContinueLoading();
  void StartParsing(std::string bytes, const std::string& charset);

  // HtmlReplayClient:
  void DidInsertNode(HtmlReplay* replay, DomNode* node) override;
  void DidFinishElement(HtmlReplay* replay, DomElement* element) override;
  void DidFinishReplay(HtmlReplay* replay) override;

  // Makes the committed document's ScriptRunner.
  void StartScripts(const std::string& origin);

  // ScriptRunnerClient:
  void RunClassicScript(DomElement* element,
                        const std::string& source,
                        const std::string& url) override;
  void FireScriptEvent(DomElement* element, const char* type) override;
  void DidRunScript() override;
  void AddScriptConsoleError(std::string text,
                             int line,
                             std::string source) override;
  void ResumeParser() override;
  void DidRunDeferredScripts() override;
  void DidSettleScriptLoad() override;
  std::string ScriptBaseUrl() const override;

  void MaybeFinishLoad();
  void FireSimpleEvent(DomNode* target, const char* type, bool at_window);
  void CheckTitleAndErrors();
  void MaybeReportVisuallyNonEmpty();

  void RunScriptInContext(DomScriptContext* context,
                          const std::string& source,
                          const std::string& source_url,
                          int line,
                          int column = 1);

  v8::Isolate* const isolate_;
  ContentRendererClient* const client_;
  const int32_t routing_id_;
  const int32_t page_routing_id_;
  const int32_t frame_tree_node_id_;
  const uint64_t frame_token_high_;
  const uint64_t frame_token_low_;

  ipc::Receiver<FrameControl> control_;
  ipc::Remote<FrameHostChannel> host_;
  ObserverList<RendererFrameObserver> observers_;
  EngineWebPreferences web_preferences_;

  bool initial_empty_ = true;
  int notification_depth_ = 0;
  bool web_security_enabled_ = true;
  // The inline classic script DidFinishElement is running, with where its
  // text starts in the document.
  struct InlineScript {
    DomElement* element = nullptr;
    int line = 1;
    int column = 1;
  } inline_script_;
  // <iframe>s whose src or srcdoc changed, their frames' navigations queued
  // (one per element however often it changed meanwhile).
  std::set<const DomElement*> owner_sources_changed_;
  // The committed document is the error document of a failed navigation.
  bool error_document_ = false;
  std::string document_origin_ = "null";
  // The token of the current document's main world when its origin is
  // opaque (shared with the window that made this one, for its initial
  // empty document).
  v8::Global<v8::Value> opaque_security_token_;
  WeakPtr<RendererFrame> opener_;
  // Sub-frames: this frame's parent, the children of its document, and the
  // parent document's load this frame holds until its first load.
  bool is_child_frame_ = false;
  WeakPtr<RendererFrame> parent_frame_;
  std::vector<WeakPtr<RendererFrame>> child_frames_;
  // Holds on the parent's load (its tokens): one per navigation the parent
  // started here before its load fired, with the URL the navigation went
  // to, until a document commits; then the committed document's, until it
  // loads.
  struct ParentLoadHold {
    uint64_t token = 0;
    std::string url;
  };
  std::vector<ParentLoadHold> navigation_parent_load_holds_;
  std::vector<uint64_t> document_parent_load_holds_;
  DomElement* owner_element_ = nullptr;
  // The child frames by the <iframe> elements holding them.
  std::map<const DomElement*, WeakPtr<RendererFrame>> frame_owners_;
  bool opened_by_script_ = false;
  bool has_remote_opener_ = false;
  bool closing_ = false;
  // The document (by its sequence) whose unload handlers ran, and the one
  // whose beforeunload listener the main process heard of.
  std::optional<uint64_t> unloaded_document_;
  std::optional<uint64_t> reported_before_unload_document_;
  // Stand-ins of the windows this frame opened in other renderers, by id,
  // for the current main world; the ids of those that went.
  std::map<int32_t, v8::Global<v8::Object>> opened_window_proxies_;
  std::set<int32_t> closed_opened_windows_;
  // The window proxy of the last document's main world, detached from it
  // and taken by the next document's.
  v8::Global<v8::Object> detached_window_proxy_;
  // The remote opener's stand-in of the current main world, made on first
  // read.
  v8::Global<v8::Object> remote_opener_proxy_;
  scoped_refptr<DomDocument> document_;
  // The committed document's state (also the initial empty one's contexts).
  std::unique_ptr<Document> state_;
  // Goes before the document it watches.
  std::unique_ptr<RendererPageView> page_view_;
  // Counts documents, so a late answer for an older one is dropped.
  uint64_t document_sequence_ = 0;
  // The document's copies of its local and session storage areas, by
  // StorageAreaKind, for the document (sequence) that loaded them.
  struct LoadedStorageArea {
    uint64_t document_sequence = 0;
    std::unique_ptr<DomStorageArea> area;
    // The main process refused the document (sequence + 1; 0 for none).
    uint64_t refused_document = 0;
  };
  LoadedStorageArea storage_areas_[2];
  std::unique_ptr<WidgetInput> widget_input_;
  // Watches the focused text field's data list for the form-field client
  // (renderer_frame_form_fields.cc).
  std::unique_ptr<DatalistChangeNotifier> datalist_notifier_;
  WebContentSettingsClient* content_settings_client_ = nullptr;
  std::unique_ptr<ipc::Remote<ClipboardHost>> clipboard_host_;
  // The matches of the last search in this document, and the one selected
  // (-1: none).
  struct FindMatch {
    scoped_refptr<DomNode> node;
    uint32_t offset = 0;
  };
  int32_t find_request_id_ = 0;
  std::vector<FindMatch> find_matches_;
  int32_t find_selected_ = -1;
  std::unique_ptr<ipc::Remote<FrameFileHost>> file_host_;
  std::unique_ptr<ipc::Remote<FramePageRequests>> page_requests_;
  std::unique_ptr<ipc::Remote<FrameWebSocketHost>> web_socket_host_;
  // The main document's icons and theme colour, reported once it was parsed
  // (renderer_frame_page_resources.cc); after the remote it sends on.
  std::unique_ptr<ipc::Remote<FramePageResources>> page_resources_;
  std::unique_ptr<PageMetadataReporter> page_metadata_reporter_;
  // When the last activating input came; null for none.
  TimeTicks last_user_activation_;
  std::unique_ptr<LocalWebFrame> web_frame_;
  // The page's window.name and geometry, kept across its documents.
  std::string window_name_;
  ScreenInfoRecord screen_info_;
  // The committed document's place in the page's history (history.length)
  // and its history state, in the serialiser's wire form.
  int history_index_ = 0;
  int history_length_ = 1;
  std::optional<std::string> history_state_;
  // history_state_ as a value of world 0's context, made on first read.
  v8::Global<v8::Value> history_state_value_;
  // What the commit being applied brings (see ApplyCommittedHistory).
  struct CommittedHistory {
    std::string page_state;
    int index = 0;
    int length = 1;
    bool known = false;
  };
  CommittedHistory next_history_;
  // From the main process with the frame and with each commit.
  NavigatorInfoRecord navigator_info_;
  WeakPtrFactory<RendererFrame> weak_factory_{this};
};

}  // namespace engine

#endif  // ENGINE_CONTENT_RENDERER_RENDERER_FRAME_H_

// JsWebContents: the script-facing object of one engine web contents in the
// main process (script class WebContents). It loads pages and walks their
// history, turns what the engine reports of the page into events on its
// wrapper, answers the engine's window-level questions (closing, the
// before-unload dialog, new windows) and keeps the page's companions (its
// preferences, its zoom default) attached. Each object has a small id, unique
// in the process, by which script finds it again.
//
// Ownership: the object belongs to its wrapper, which is held weakly (a page
// nobody holds is collected, and its engine contents with it); windows and
// views that show the page hold the wrapper. The object owns its page through
// a DevToolsFrontendHost, which owns the engine contents, except for kind
// kExternal (a contents made elsewhere, only watched). Destroy() deletes the
// object (now during shutdown, else in a posted task); a wrapper whose object
// is gone reads as destroyed. An object still alive when the script
// environment shuts down is deleted then, with its page.
//
// Threading: UI thread only; posted tasks are bound to weak pointers.
#ifndef BROWSER_API_JS_WEB_CONTENTS_H_
#define BROWSER_API_JS_WEB_CONTENTS_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "browser/api/contents_input_watcher.h"
#include "browser/api/contents_keyboard_member.h"
#include "browser/ui/shell_window_observer.h"
#include "common/at_exit_cleanup_base.h"
#include "engine/base/bind.h"
#include "engine/base/callback.h"
#include "engine/base/observer_list.h"
#include "engine/base/values.h"
#include "engine/base/weak_ptr.h"
#include "engine/binding/binding_template_builder.h"
#include "engine/binding/binding_wrappable.h"
#include "engine/content/browser/web_contents_embedder_hooks.h"
#include "engine/content/browser/web_contents_watcher.h"
#include "v8.h"

namespace engine {
class BrowserContext;
class NavigationHandle;
class RenderFrameHost;
class WebContents;
struct PortMessageRecord;
struct GlobalFrameToken;
struct EntryCommittedDetails;
struct Referrer;
class UploadBody;
struct StructuredCloneMessage;
}  // namespace engine

namespace vornelle {

class DevToolsFrontendHost;
class FrameSubscriber;
class GuestContentsDelegate;
using engine::PortMessageRecord;
class ScopedNewContentsPreferences;
class ScriptArguments;
class ShellWindow;
class WebContentsPreferences;
struct ZoomChangeEvent;

inline constexpr char kWebContentsModuleName[] = "vornelle_web_contents";

// Script-visible names of the web contents' events (the event object first,
// then the arguments listed).
namespace web_contents_events {
// clang-format off
inline constexpr char kDidStartLoading[] = "did-start-loading";
inline constexpr char kDidStopLoading[] = "did-stop-loading";
// (url, isSameDocument, isMainFrame, processId, routingId); the event object
// carries the same under url, isSameDocument, isMainFrame, processId and
// routingId.
inline constexpr char kDidStartNavigation[] = "did-start-navigation";
inline constexpr char kDidRedirectNavigation[] = "did-redirect-navigation";
// As above; preventing them cancels the navigation.
inline constexpr char kWillFrameNavigate[] = "will-frame-navigate";
inline constexpr char kWillNavigate[] = "will-navigate";
inline constexpr char kWillRedirect[] = "will-redirect";
// (code, description, url, isMainFrame, processId, routingId).
inline constexpr char kDidFailNavigation[] = "did-fail-navigation";
inline constexpr char kDidFailLoad[] = "did-fail-load";
// (url, httpResponseCode, httpStatusText, isMainFrame, processId, routingId).
inline constexpr char kDidFrameNavigate[] = "did-frame-navigate";
// (url, httpResponseCode, httpStatusText).
inline constexpr char kDidNavigate[] = "did-navigate";
// (url, isMainFrame, processId, routingId).
inline constexpr char kDidNavigateInPage[] = "did-navigate-in-page";
inline constexpr char kDomReady[] = "dom-ready";
// (isMainFrame, processId, routingId).
inline constexpr char kDidFrameFinishLoad[] = "did-frame-finish-load";
inline constexpr char kDidFinishLoad[] = "did-finish-load";
// (title, explicitSet).
inline constexpr char kPageTitleUpdated[] = "page-title-updated";
// ({level, message, lineNumber, sourceId}).
inline constexpr char kConsoleMessage[] = "console-message";
// (favicons): the distinct URLs of the page's icons, sorted.
inline constexpr char kPageFaviconUpdated[] = "page-favicon-updated";
// (color): "#rrggbb", or null when the page declares none.
inline constexpr char kDidChangeThemeColor[] = "did-change-theme-color";
// ({reason, exitCode}).
inline constexpr char kRenderProcessGone[] = "render-process-gone";
// The page asks to stay (its beforeunload listener); preventing it lets the
// page go anyway.
inline constexpr char kWillPreventUnload[] = "will-prevent-unload";
// The page closes (its window.close(), or its window's close road).
inline constexpr char kClose[] = "close";
// A page asked for a window (url, frameName, features, disposition,
// referrer, postBody).
inline constexpr char kWindowOpenRequested[] = "window-open-requested";
// The window's page is made (contents, disposition, userGesture, x, y,
// width, height, url, frameName, referrer, features, postBody); preventing
// it destroys the new page.
inline constexpr char kNewWindowRequested[] = "new-window-requested";
// A page asks for a URL to open elsewhere (url, frameName, disposition,
// features, referrer, postBody).
inline constexpr char kOpenUrlRequested[] = "open-url-requested";
// (the keyboard event, as the input converters write it).
// Before the page sees a key; preventing it keeps the key from the page.
inline constexpr char kBeforeKeyboardEvent[] = "before-keyboard-event";
// A key the page did not handle.
inline constexpr char kUnhandledKeyboardEvent[] = "unhandled-keyboard-event";
// ({x, y, width, height}): the page moves or resizes its window; preventing
// it keeps the window where it is.
inline constexpr char kBoundsRequested[] = "bounds-requested";
// ({frame}): a frame of the page got its document host.
inline constexpr char kFrameCreated[] = "frame-created";
// (processId): a sub-frame of the page went, with its document.
inline constexpr char kFrameDeleted[] = "frame-deleted";
// (processId): the page's main frame was replaced by a new one in that
// process (a load of another site, or a reload after the renderer ended).
inline constexpr char kMainFrameReplaced[] = "main-frame-replaced";
// (url, isSameDocument, didReplaceEntry): the history recorded a commit of
// the main frame, before "did-navigate" or "did-navigate-in-page".
inline constexpr char kNavigationEntryCommitted[] = "navigation-entry-committed";
// The main document, once parsed, has something to show.
inline constexpr char kFirstVisibleContent[] = "first-visible-content";
inline constexpr char kDestroyed[] = "destroyed";
// The page entered or left fullscreen (its window shows it alone).
inline constexpr char kEnterHtmlFullScreen[] = "enter-html-full-screen";
inline constexpr char kLeaveHtmlFullScreen[] = "leave-html-full-screen";
// The further page hooks (js_web_contents_hooks.cc).
// (type[, image, scale, size, hotspot]): the cursor over the page changed;
// a custom cursor adds its image, scale factor, {width, height} and {x, y}.
inline constexpr char kCursorChanged[] = "cursor-changed";
// (inputEvent): an input event the page's main widget sends the page.
inline constexpr char kInputEvent[] = "input-event";
// ({frame, requestKind, scheme, url}, reply): a frame asks to register or
// remove a protocol handler; reply(true) allows it, reply(false) or no
// reply refuses it.
inline constexpr char kProtocolHandlerRequested[] = "protocol-handler-requested";
// A frame asks for persistent storage; preventing it grants it.
inline constexpr char kPersistentStorageRequested[] = "persistent-storage-requested";
// ({count}): the page set its badge (0: cleared).
inline constexpr char kPageBadgeChanged[] = "page-badge-changed";
// ({width, height}): the size the page's content would like.
inline constexpr char kPreferredSizeChanged[] = "preferred-size-changed";
// The extension support asks for the page (none is loaded yet).
inline constexpr char kExtensionRequested[] = "extension-requested";
// ({oldLevel, newLevel, temporary, mode}): the page's zoom level or zoom
// mode changed.
inline constexpr char kZoomChanged[] = "zoom-changed";
// ({requestId, matches, selectionArea, activeMatchOrdinal, finalUpdate}):
// the final result of a findInPage search.
inline constexpr char kFoundInPage[] = "found-in-page";
// A guest page was attached to a frame of its embedder.
inline constexpr char kDidAttach[] = "did-attach";
// clang-format on
}  // namespace web_contents_events

// Error texts of the web contents' members.
inline constexpr char kWebContentsBeforeReadyError[] =
    "A WebContents can only be created after the application is ready";
inline constexpr char kWebContentsNotCreatedError[] =
    "The web contents could not be created";
inline constexpr char kRestoreHistoryNavigatedError[] =
    "The history can only be restored before the page's first navigation";
inline constexpr char kRestoreHistoryEntryError[] =
    "A history entry must be an object with a url and a title: index ";
inline constexpr char kDownloadHeadersError[] =
    "The requestHeaders option must be an object of string values";
// Rejections of capturePage.
inline constexpr char kCaptureUnavailableMessage[] =
    "The page cannot be captured now";
inline constexpr char kCaptureFailedMessage[] =
    "The captured image could not be made";
inline constexpr char kCaptureRectError[] =
    "The first argument (rect) must be a rectangle {x, y, width, height}";
inline constexpr char kCaptureOptionsError[] =
    "The second argument (options) must be an object whose stayHidden and "
    "stayAwake are booleans";

// What a window showing the page hears of it.
class JsWebContentsObserver {
 public:
  virtual ~JsWebContentsObserver() = default;

  // The page's title changed; `explicit_set` is false when the title was
  // made up from the URL (the page has none).
  virtual void OnPageTitleUpdated(const std::string& title,
                                  bool explicit_set) {}
  // The page asks to stay: the close of its window is off.
  virtual void OnCloseCancelled() {}
  // The page asks for new window bounds (screen DIPs).
  virtual void OnContentsBoundsRequested(const engine::Rect& bounds) {}
};

class JsWebContents : public engine::BindingWrappable,
                      public AtExitCleanupBase,
                      public engine::WebContentsWatcher,
                      public engine::WebContentsEmbedderHooks,
                      public ShellWindowObserver {
 public:
  static constexpr engine::BindingTypeInfo kBindingTypeInfo = {"WebContents"};

  enum class Kind : int32_t {
    kBackgroundPage = 0,
    kWindow = 1,
    kView = 2,
    kExternal = 3,
    kGuest = 4,
    kOffscreen = 5,
  };

  // The body of `new WebContents(options)`: the new object's wrapper, or
  // undefined after throwing.
  static v8::Local<v8::Value> Create(v8::Isolate* isolate,
                                     ScriptArguments* arguments);
  // A new object from `options` (its creation options and page options in
  // one dictionary) with its wrapper in `wrapper`; null, with an Error
  // thrown, when none can be made. A guest's `embedder` (the `embedder`
  // option; null for none) is its host from the start.
  static JsWebContents* CreateFromOptions(
      v8::Isolate* isolate,
      const engine::GenericValue::Dict& options,
      v8::Local<v8::Object>* wrapper,
      JsWebContents* embedder = nullptr);
  // The object of `contents`, made (kind kExternal) when it has none; null
  // when no wrapper can be made.
  static JsWebContents* FromOrCreate(v8::Isolate* isolate,
                                     engine::WebContents* contents);
  // The object of `contents`, or null (null contents, none made, or gone).
  static JsWebContents* FromEngineContents(const engine::WebContents* contents);
  // The live object with `id`, or null.
  static JsWebContents* FromId(int32_t id);
  // Every live object, by increasing id.
  static std::vector<JsWebContents*> GetAll();
  // The live object behind `value`, or null.
  static JsWebContents* FromScriptValue(v8::Isolate* isolate,
                                        v8::Local<v8::Value> value);

  static v8::Local<v8::FunctionTemplate> GetClassTemplate(v8::Isolate* isolate);
  static engine::BindingTemplateBuilder CreateObjectTemplateBuilder(
      v8::Isolate* isolate);

  JsWebContents(const JsWebContents&) = delete;
  JsWebContents& operator=(const JsWebContents&) = delete;
  ~JsWebContents() override;

  // engine::BindingWrappable:
  const engine::BindingTypeInfo* GetTypeInfo() const override {
    return &kBindingTypeInfo;
  }

  engine::WeakPtr<JsWebContents> GetWeakPtr() {
    return weak_factory_.GetWeakPtr();
  }

  int32_t id() const { return id_; }
  Kind kind() const { return kind_; }
  bool IsOffscreen() const { return kind_ == Kind::kOffscreen; }
  // The host that owns the page (null for kExternal).
  const DevToolsFrontendHost* devtools_host() const {
    return devtools_host_.get();
  }
  // The watched engine contents; null once it is gone.
  engine::WebContents* web_contents() const { return web_contents_; }

  void AddObserver(JsWebContentsObserver* observer);
  void RemoveObserver(JsWebContentsObserver* observer);

  // The native window that shows the page (null for none); the object
  // observes it.
  void SetOwnerWindow(ShellWindow* window);
  ShellWindow* owner_window() const { return owner_window_.get(); }

  // Gives the page `color` (ARGB) as its background, or its kind's default.
  void ApplyBackgroundColor(std::optional<uint32_t> color);

  // Deletes the object (and the page it owns): at once while the
  // application shuts down, else in a posted task (a second call before it
  // runs does nothing more).
  void Destroy();

  // Emits a navigation event for `navigation`; true when a listener
  // prevented it. The navigation throttle calls it.
  bool EmitNavigationEvent(std::string_view name,
                           engine::NavigationHandle* navigation);

  // Emits `name` with a new preventable event and the values `make` adds
  // (made in the wrapper's context); true when a listener prevented it.
  // False, with nothing emitted, without a wrapper or a Node environment. A
  // listener may destroy this object.
  bool EmitSimpleEvent(std::string_view name);

  // Emits `name` with (text, number) as the page's two-value events are
  // (the test controls' emission road).
  bool EmitTwoValueEventForTest(std::string_view name,
                                const std::string& text,
                                int32_t number);

  // The loading and history members (js_web_contents_navigation.cc).
  void LoadUrl(ScriptArguments* arguments);
  void Reload();
  void ReloadBypassingCache();
  void DownloadUrl(ScriptArguments* arguments);
  // savePage(path, saveType) (js_web_contents_save_page.cc).
  v8::Local<v8::Value> SavePage(ScriptArguments* arguments);
  std::string GetUrl() const;
  std::string GetTitle() const;
  bool IsLoading() const;
  bool ShouldShowLoadingIndicator() const;
  bool IsAwaitingMainResponse() const;
  void StopLoading();
  bool CanGoBack() const;
  void GoBack();
  bool CanGoForward() const;
  void GoForward();
  bool CanGoToOffset(int32_t offset) const;
  void GoToOffset(int32_t offset);
  bool HasHistoryIndex(int32_t index) const;
  void GoToIndex(int32_t index);
  int32_t GetActiveHistoryIndex() const;
  v8::Local<v8::Value> GetHistoryEntryAt(v8::Isolate* isolate,
                                         int32_t index) const;
  int32_t GetHistoryLength() const;
  bool RemoveHistoryEntryAt(int32_t index);
  v8::Local<v8::Value> GetAllHistoryEntries(v8::Isolate* isolate) const;
  void ClearHistory();
  void RestoreHistory(ScriptArguments* arguments);

  // The pages' messages, each emitted as its event on the wrapper
  // (js_web_contents_messages.cc). `frame` is the sender, null when it went
  // first. A reply callback is always run once: by the script's answer, by
  // the reply channel's error when script drops it, or at once with an
  // error when there is no wrapper to emit on.
  using PageReplyCallback =
      engine::OnceCallback<void(engine::StructuredCloneMessage)>;
  void ReceiveMessage(bool internal,
                      const std::string& channel,
                      engine::StructuredCloneMessage message,
                      engine::RenderFrameHost* frame);
  void ReceiveInvoke(bool internal,
                     const std::string& channel,
                     engine::StructuredCloneMessage message,
                     PageReplyCallback reply,
                     engine::RenderFrameHost* frame);
  void ReceivePortsMessage(const std::string& channel,
                           PortMessageRecord message,
                           engine::RenderFrameHost* frame);
  void ReceiveSyncMessage(bool internal,
                          const std::string& channel,
                          engine::StructuredCloneMessage message,
                          PageReplyCallback reply,
                          engine::RenderFrameHost* frame);
  void ReceiveHostMessage(const std::string& channel,
                          engine::StructuredCloneMessage message,
                          engine::RenderFrameHost* frame);

  // The page's main frame as a WebFrame, or null.
  v8::Local<v8::Value> GetMainFrame(v8::Isolate* isolate) const;

  // The page's session (a stand-in for now), or undefined.
  v8::Local<v8::Value> GetSession(v8::Isolate* isolate) const;
  // Whether the page holds fullscreen (js_web_contents_fullscreen.cc).
  bool IsPageFullscreen() const { return page_fullscreen_; }
  // Ends the page's fullscreen from the main process: the frames holding it
  // leave, "leave-html-full-screen" is emitted and a window that went
  // fullscreen for the page comes back (its listeners may destroy this).
  void EndPageFullscreen();

  // The page options of the next window the page opens (used once); a
  // second call before then replaces them.
  void SetChildPageOptions(ScriptArguments* arguments);

  // Whether the page's timers and animation frames slow down while it is
  // hidden (on by default).
  bool GetBackgroundThrottling() const { return background_throttling_; }
  void SetBackgroundThrottling(bool allowed);

  // The user agent of the page's navigations and navigator.userAgent (the
  // session's until changed; empty for the browser's).
  void SetUserAgent(const std::string& user_agent);
  std::string GetUserAgent() const;

  // The extension support asks for the page: emits "extension-requested"
  // (js_web_contents_hooks.cc). No extension is loaded yet, so nothing
  // calls it.
  void EmitExtensionRequested();
  // Page settings, renderer operations and queries
  // (js_web_contents_queries.cc); AddQueryMembers binds them.
  static void AddQueryMembers(v8::Isolate* isolate,
                              engine::BindingTemplateBuilder& builder);
  std::string GetWebRtcIpPolicy() const;
  void SetWebRtcIpPolicy(const std::string& name);
  v8::Local<v8::Value> GetWebRtcUdpPortRange(v8::Isolate* isolate) const;
  void SetWebRtcUdpPortRange(ScriptArguments* arguments);
  std::string RegisterCaptureSource(ScriptArguments* arguments);
  bool IsCrashed() const;
  void ForceCrashRenderer();
  void SetWindowShortcutsBypassed(bool bypassed);
  void SetAudioMuted(bool muted);
  bool IsAudioMuted() const;
  bool IsAudible() const;
  v8::Local<v8::Value> GetNativeWindowHandle(v8::Isolate* isolate) const;
  v8::Local<v8::Value> GetOwnerWindowObject(v8::Isolate* isolate) const;
  void SetOwnerWindowFromScript(ScriptArguments* arguments);
  void AdoptOwnerWindowOf(ScriptArguments* arguments);
  v8::Local<v8::Value> GetDebugger(v8::Isolate* isolate);
  v8::Local<v8::Value> GetLocalScriptPath(v8::Isolate* isolate) const;
  v8::Local<v8::Value> GetLastPreferences(v8::Isolate* isolate) const;
  void SetImageAnimationPolicy(ScriptArguments* arguments);
  void StartPainting();
  void StopPainting();
  bool IsPainting() const;
  void SetFrameRate(int32_t rate);
  int32_t GetFrameRate() const;
  void Invalidate();
  v8::Local<v8::Value> GetRendererProcessInfo(v8::Isolate* isolate);
  v8::Local<v8::Value> WriteRendererDump(ScriptArguments* arguments);
  void EnableDeviceEmulation(ScriptArguments* arguments);
  void DisableDeviceEmulation();
  std::string GetKindName() const;
  uint32_t GetFrameCount() const;
  // What the page shows (js_web_contents_capture.cc): a capture of it, or
  // of a rectangle of it, as a native image; the subscription to its painted
  // frames (an optional only-dirty flag, then the callback), which replaces
  // the one before, and its end.
  v8::Local<v8::Promise> CapturePage(ScriptArguments* arguments);
  void BeginFrameSubscription(ScriptArguments* arguments);
  void EndFrameSubscription();
  // The zoom members (js_web_contents_zoom.cc). The setters throw an Error
  // for a value that is not finite (kZoomValueMessage) and for a factor
  // below kMinZoomFactor (kZoomFactorMessage, common/zoom_limits.h); a
  // refused change (zoom
  // disabled, no page yet) does nothing.
  void SetZoomLevel(ScriptArguments* arguments);
  double GetZoomLevel() const;
  void SetZoomFactor(ScriptArguments* arguments);
  double GetZoomFactor() const;
  // The navigation throttle's temporary level of the page's main frame.
  void SetTemporaryZoomLevel(double level);
  // Emits "zoom-changed" for `event`.
  void EmitZoomChanged(const ZoomChangeEvent& event);
  // Page commands, find in page, focus and input
  // (js_web_contents_commands.cc). Each does nothing without a page.
  void Undo();
  void Redo();
  void Cut();
  void Copy();
  void Paste();
  void PasteAndMatchStyle();
  void Delete();
  void SelectAll();
  void Unselect();
  void DeleteForward();
  void MoveToStart();
  void MoveToEnd();
  // adjustSelection({start, end}): missing or non-integer members count 0.
  void AdjustSelection(ScriptArguments* arguments);
  void Replace(const std::u16string& text);
  void ReplaceMisspelling(const std::u16string& text);
  // findInPage(text[, {forward, findNext, matchCase}]): the search's id
  // (above 0); "found-in-page" gives its result. Throws for an empty text.
  int32_t FindInPage(ScriptArguments* arguments);
  void StopFindInPage(ScriptArguments* arguments);
  // The main frame's image copy at a point (no hit test).
  void CopyImageAt(int32_t x, int32_t y);
  void Focus();
  bool IsFocused() const;
  // Whether a capture or a frame subscription of the page runs.
  bool IsBeingCaptured() const;
  // The frame whose document last took focus, else the main frame; null
  // without a page.
  v8::Local<v8::Value> GetFocusedFrame(v8::Isolate* isolate) const;
  void SendInputEvent(ScriptArguments* arguments);
  void StartDrag(ScriptArguments* arguments);
  // Adds the members above to the class's prototype and instance template.
  static void AddCommandMembers(v8::Isolate* isolate,
                                engine::BindingTemplateBuilder& builder);
  // Guest pages (js_web_contents_guests.cc). attachToEmbedder(embedder,
  // frameRoutingId): a guest's page moves into that sub-frame of the
  // embedder's page (the embedder's contents owns it from then on), follows
  // the embedder's zoom and fullscreen, and "did-attach" is emitted. Any
  // kind keeps its contents on destruction once asked; only a guest moves.
  void AttachToEmbedder(ScriptArguments* arguments);
  // The embedder of a guest, or null.
  v8::Local<v8::Value> GetHostWebContents(v8::Isolate* isolate) const;
  // Reads the `embedder` option of `options` (undefined or null for none;
  // else a live WebContents) into `embedder` and copies the other own
  // properties into `rest`; false after throwing (the TypeError
  // "The embedder option must be a WebContents", or a getter's error).
  static bool TakeEmbedderOption(v8::Isolate* isolate,
                                 v8::Local<v8::Object> options,
                                 engine::WeakPtr<JsWebContents>* embedder,
                                 v8::Local<v8::Object>* rest);
  JsWebContents* embedder() const { return embedder_.get(); }
  bool keep_contents_on_destroy() const { return keep_contents_on_destroy_; }
  GuestContentsDelegate* guest_delegate() const {
    return guest_delegate_.get();
  }

  // The small members (js_web_contents.cc).
  void Close(ScriptArguments* arguments);
  int32_t GetProcessId() const;
  int32_t GetOsProcessId() const;
  bool Equals(ScriptArguments* arguments) const;

 private:
  JsWebContents(v8::Isolate* isolate, Kind kind);

  // Takes `contents` (owned through the developer-tools host unless the
  // kind is kExternal) and attaches the companions.
  void InitWithEngineContents(engine::WebContents* contents,
                              std::unique_ptr<engine::WebContents> owned,
                              std::unique_ptr<WebContentsPreferences> preferences);
  // Emits the zoom controller's changes as "zoom-changed".
  void StartZoomEvents();
  // Leaves the id map, stops watching and forgets the contents; emits
  // "destroyed" while the wrapper exists.
  void ResetEngineContents();
  void DeleteSelf();
  // A guest's page went (with its embedder or its frame): the object goes
  // at once, its wrapper reading as destroyed when "destroyed" is emitted
  // (js_web_contents_guests.cc).
  void DeleteGuestWithPage();

  // engine::BindingWrappable:
  engine::BindingTemplateBuilder GetObjectTemplateBuilder(
      v8::Isolate* isolate) override;

  // engine::WebContentsWatcher (js_web_contents_events.cc):
  void DidStartNavigation(engine::NavigationHandle* navigation) override;
  void DidRedirectNavigation(engine::NavigationHandle* navigation) override;
  void DidFinishNavigation(engine::NavigationHandle* navigation) override;
  void DidStartLoading() override;
  void DidStopLoading() override;
  void DOMContentLoaded(engine::RenderFrameHost* frame) override;
  // The frames, the history's commits and the first content (also in
  // js_web_contents_events.cc).
  void RenderFrameDeleted(engine::RenderFrameHost* frame) override;
  void RenderFrameHostChanged(engine::RenderFrameHost* old_host,
                              engine::RenderFrameHost* new_host) override;
  void NavigationEntryCommitted(
      const engine::EntryCommittedDetails& details) override;
  void DidFirstVisuallyNonEmptyLayout() override;
  void DidFinishLoad(engine::RenderFrameHost* frame,
                     const engine::CanonicalUrl& url) override;
  void DidFailLoad(engine::RenderFrameHost* frame,
                   const engine::CanonicalUrl& url,
                   int net_error) override;
  void TitleWasSet(const std::string& title) override;
  // (js_web_contents_page_resources.cc)
  void DidUpdateFaviconCandidates(
      const std::vector<engine::FaviconCandidate>& candidates) override;
  void DidChangeThemeColor(std::optional<uint32_t> color) override;
  void OnConsoleMessage(engine::RenderFrameHost* frame,
                        engine::ConsoleMessageLevel level,
                        const std::string& text,
                        int line,
                        const std::string& source) override;
  void PrimaryMainFrameRenderProcessGone(
      engine::TerminationStatus status) override;
  void WebContentsDestroyed() override;

  // engine::WebContentsEmbedderHooks (js_web_contents_events.cc):
  engine::NewWindowDecision DecideNewWindow(
      engine::WebContents* source,
      const engine::NewWindowRequest& request) override;
  void RunBeforeUnloadDialog(
      engine::WebContents* contents,
      engine::OnceCallback<void(bool proceed)> callback) override;
  void CloseContents(engine::WebContents* source) override;
  // The page's fullscreen (js_web_contents_fullscreen.cc): through the
  // permission helper; granted, the owner window goes fullscreen for it.
  void RequestFullscreenForPage(
      engine::RenderFrameHost* frame,
      engine::OnceCallback<void(bool)> callback) override;
  void ExitFullscreenForPage(engine::WebContents* contents) override;
  // Emits "found-in-page" (js_web_contents_events.cc).
  void FindReply(engine::WebContents* contents,
                 int request_id,
                 int matches,
                 const engine::Rect& selection_rect,
                 int active_match_ordinal,
                 bool final_update) override;
  void RequestPointerLock(engine::RenderFrameHost* frame,
                          bool user_gesture,
                          bool last_unlocked_by_target,
                          engine::OnceCallback<void(bool)> callback) override;
  void RequestKeyboardLock(engine::RenderFrameHost* frame,
                           bool escape_key_locked,
                           engine::OnceCallback<void(bool)> callback) override;
  // A page's media request (js_web_contents_permissions.cc): through the
  // permission helper.
  void RequestMediaAccessPermission(
      const engine::MediaStreamRequest& request,
      engine::MediaResponseCallback callback) override;
  void OnFullscreenAnswer(engine::GlobalFrameToken frame,
                          engine::OnceCallback<void(bool)> callback,
                          bool granted);
  // Leaves the page's fullscreen state (the window too when the page put it
  // there) and emits "leave-html-full-screen"; nothing when not in it.
  // A guest's embedder leaves with it; an embedder's guests leave with it.
  void LeavePageFullscreen();
  // Enters it (the window goes fullscreen unless it is) and emits
  // "enter-html-full-screen"; a guest's embedder enters with it.
  void EnterPageFullscreen();
  // The guests of this page's guest manager leave their fullscreen
  // (js_web_contents_guests.cc).
  void EndGuestsPageFullscreen();

  // engine::WebContentsEmbedderHooks (js_web_contents_windows.cc):
  void WillCreateNewContents(engine::WebContents* source,
                             const engine::NewWindowRequest& request) override;
  void WebContentsCreated(engine::WebContents* source,
                          engine::WebContents* new_contents,
                          const engine::NewWindowRequest& request) override;
  void AddNewContents(engine::WebContents* source,
                      std::unique_ptr<engine::WebContents> new_contents,
                      const engine::NewWindowRequest& request) override;
  engine::WebContents* OpenUrlFromPage(
      engine::WebContents* source,
      const engine::OpenUrlParams& params) override;
  // Emits "open-url-requested" (url, frameName, disposition, features,
  // referrer, postBody) with what the caller gives: the one emission of the
  // event (js_web_contents_windows.cc).
  void EmitOpenUrlRequested(
      const engine::CanonicalUrl& url,
      const std::string& frame_name,
      engine::WindowOpenDisposition disposition,
      const std::string& features,
      const engine::Referrer& referrer,
      const engine::scoped_refptr<engine::UploadBody>& post_body);
  bool PreHandleKeyboardEvent(
      engine::WebContents* source,
      const engine::NativeKeyboardEvent& event) override;
  bool HandleKeyboardEvent(engine::WebContents* source,
                           const engine::NativeKeyboardEvent& event) override;
  void SetContentsBounds(engine::WebContents* contents,
                         const engine::Rect& bounds) override;
  // engine::WebContentsWatcher (js_web_contents_windows.cc):
  void RenderFrameCreated(engine::RenderFrameHost* frame) override;

  // The further page hooks (js_web_contents_hooks.cc).
  // engine::WebContentsWatcher:
  void DidChangeCursor(const engine::PageCursor& cursor) override;
  // engine::WebContentsEmbedderHooks:
  void UpdatePreferredSize(engine::WebContents* contents,
                           const engine::Size& size) override;
  void RequestProtocolHandler(
      engine::WebContents* contents,
      engine::RenderFrameHost* frame,
      int32_t kind,
      const std::string& scheme,
      const std::string& url,
      engine::OnceCallback<void(bool)> callback) override;
  void RequestPersistentStorage(
      engine::RenderFrameHost* frame,
      PersistentStorageCallback callback) override;
  void SetPageBadge(engine::WebContents* contents, int32_t count) override;
  // The main widget's input (ContentsInputWatcher).
  void OnWidgetInputEvent(const engine::InputEvent& event);
  // Emits `name` with the values `make` adds (made in the wrapper's
  // context); whether a listener prevented it. False, with nothing emitted,
  // without a wrapper or a Node environment (or when `make` fails).
  using HookArgumentsMaker = std::function<bool(
      v8::Isolate* isolate, std::vector<v8::Local<v8::Value>>* args)>;
  // Emitted through Emit() (js_web_contents_events.cc).
  bool EmitHookEvent(std::string_view name, const HookArgumentsMaker& make);

  // The test controls reach the embedder hooks.
  friend void AddWebContentsInputForTest(v8::Local<v8::Context> context,
                                         v8::Local<v8::Object> exports);

  // Emits a keyboard event; true when a listener prevented it.
  bool EmitKeyboardEvent(std::string_view name,
                         const engine::NativeKeyboardEvent& event,
                         int32_t reported_type);

  // ShellWindowObserver:
  void OnWindowClosed() override;
  void OnWindowLeaveFullScreen() override;
  // The page's suggestion popups close when its window loses the focus, is
  // hidden or minimised, and when the page goes
  // (js_web_contents_popups.cc).
  void OnWindowBlur() override;
  void OnWindowHide() override;
  void OnWindowMinimize() override;
  void HideSuggestionPopups();

  // Emits one page message (js_web_contents_messages.cc): `args` are made
  // in the wrapper's context (false: the message is unreadable and nothing
  // is emitted).
  using MessageArgumentsMaker = std::function<bool(
      v8::Isolate* isolate, std::vector<v8::Local<v8::Value>>* args)>;
  void EmitPageMessage(const char* trace_name,
                       const char* event_name,
                       const std::string& channel,
                       PageReplyCallback reply,
                       engine::RenderFrameHost* frame,
                       MessageArgumentsMaker make_arguments);

  // Emits the title to the observers, then as "page-title-updated".
  void UpdateTitle(const std::string& title, bool explicit_set);
  // Emits a load failure: (code, description, url, isMainFrame[, processId,
  // routingId]); the ids are left out when `frame` is null.
  void EmitLoadFailure(std::string_view name,
                       int code,
                       const std::string& url,
                       bool main_frame,
                       engine::RenderFrameHost* frame);

 public:
  // Calls `make(isolate, wrapper, name)` inside the wrapper's context and
  // answers what it answers; false without a wrapper or Node environment.
  template <typename MakeEvent>
  bool Emit(std::string_view name, MakeEvent make);

 private:
  v8::Isolate* const isolate_;
  const int32_t id_;
  Kind kind_;
  // Owns the engine contents (null for kExternal).
  std::unique_ptr<DevToolsFrontendHost> devtools_host_;
  // The watched contents (not owned); null once gone.
  engine::WebContents* web_contents_ = nullptr;
  engine::BrowserContext* browser_context_ = nullptr;
  engine::WeakPtr<ShellWindow> owner_window_;
  engine::ObserverList<JsWebContentsObserver> observers_;
  // The page's session object (JsSession, a stand-in for now).
  v8::Global<v8::Object> session_handle_;
  // Kind kBackgroundPage: the object's own wrapper, so that it is never
  // collected (it goes with Destroy() or at exit).
  v8::Global<v8::Object> self_wrapper_handle_;
  // The id of the last findInPage search.
  int32_t last_find_request_id_ = 0;
  // The page holds fullscreen; the window went fullscreen for it (and
  // leaves it with the page).
  bool page_fullscreen_ = false;
  bool window_fullscreen_for_page_ = false;
  // Sees every key of the page first and takes the runtime's own.
  ContentsKeyboardMember keyboard_member_{this};
  // Hears the main widget's input events ("input-event").
  ContentsInputWatcher input_watcher_{engine::BindRepeating(
      &JsWebContents::OnWidgetInputEvent, engine::Unretained(this))};
  // The wrapper's creation context, once an event was emitted.
  v8::Global<v8::Context> wrapper_context_;
  // Set once Destroy() has posted the deletion.
  bool destroy_posted_ = false;
  // Kind kGuest: the page's companion (embedder, zoom) and the page it is
  // attached to; set by attachToEmbedder: the contents is not destroyed
  // with this object (a guest's then belongs to its embedder).
  std::unique_ptr<GuestContentsDelegate> guest_delegate_;
  engine::WeakPtr<JsWebContents> embedder_;
  bool keep_contents_on_destroy_ = false;
  bool background_throttling_ = true;
  // Set by SetChildPageOptions, taken by the next window the page opens.
  std::optional<engine::GenericValue::Dict> child_page_options_;
  // The options of the window being made, between WillCreateNewContents and
  // WebContentsCreated (the engine computes the page's preferences then).
  std::unique_ptr<WebContentsPreferences> child_preferences_;
  std::unique_ptr<ScopedNewContentsPreferences> child_preferences_scope_;
  // The page's debugger stand-in, made on first read.
  v8::Global<v8::Object> debugger_handle_;
  // The page's painted frames for script, while subscribed.
  std::unique_ptr<FrameSubscriber> frame_subscriber_;
  // Declared last: weak pointers are invalidated first.
  engine::WeakPtrFactory<JsWebContents> weak_factory_{this};
};

// The referrer a load from `url` sends: the URL without credentials and
// fragment; empty for a URL of a scheme that sends none (only http and https
// do).
engine::CanonicalUrl ReferrerUrlOf(const engine::CanonicalUrl& url);

// Test controls only: sendKeyForTest(contents, {type, keyCode, modifiers})
// sends a keyboard event (as the input converters read it) to the page's
// main widget through the engine's input road; true when the widget took it.
// openUrlForTest(contents, url, disposition) asks the contents' embedder to
// open `url` as its main frame would (disposition: the engine's number)
// (js_web_contents_windows.cc).
void AddWebContentsInputForTest(v8::Local<v8::Context> context,
                                v8::Local<v8::Object> exports);

// Test controls only: dragsForTest() lists the file drags started so far,
// each {files, name}; recordWheelEventsForTest(contents) gives a function
// listing the wheel events the page's widget is sent from then on
// (js_web_contents_commands.cc).
// suggestionPopupForTest(contents) and clickSuggestionForTest(contents,
// index): the page's open suggestion popup and a click on one of its rows
// (suggestion_popup_test_controls.cc).
void AddSuggestionPopupControlsForTest(v8::Local<v8::Context> context,
                                       v8::Local<v8::Object> exports);
void AddWebContentsCommandsForTest(v8::Local<v8::Context> context,
                                v8::Local<v8::Object> exports);
// Test controls only: keepsContentsOnDestroyForTest(contents) answers
// whether the page's contents outlives the object (js_web_contents_guests.cc).
void AddGuestTestFunctions(v8::Local<v8::Context> context,
                           v8::Local<v8::Object> exports);

// Initialiser of the built-in module: createWebContents(options),
// fromId(id), getAllWebContents() and the WebContents class.
void InitializeWebContentsModule(v8::Local<v8::Object> exports,
                                 v8::Local<v8::Value> module,
                                 v8::Local<v8::Context> context,
                                 void* priv);

// The module's lookup by debugging target and its test controls
// (js_web_contents_parts.cc).
void AddDevToolsTargetLookup(v8::Local<v8::Context> context,
                             v8::Local<v8::Object> exports);
void AddWebContentsPartsTestFunctions(v8::Local<v8::Context> context,
                                      v8::Local<v8::Object> exports);
// firePageHookForTest and sendMouseForTest
// (js_web_contents_hooks_test_controls.cc).
void AddWebContentsHooksTestFunctions(v8::Local<v8::Context> context,
                                      v8::Local<v8::Object> exports);
// The test controls of the page settings (js_web_contents_queries.cc).
void AddWebContentsQueriesTestFunctions(v8::Local<v8::Context> context,
                                        v8::Local<v8::Object> exports);
// The test controls of the permission manager and of the page's permission
// requests (js_permission_test_controls.cc).
void AddPermissionTestFunctions(v8::Local<v8::Context> context,
                                v8::Local<v8::Object> exports);

}  // namespace vornelle

#endif  // BROWSER_API_JS_WEB_CONTENTS_H_

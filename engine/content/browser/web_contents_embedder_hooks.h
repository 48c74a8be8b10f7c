// WebContentsEmbedderHooks: what a web contents asks of the embedder that
// shows it: keys before and after the page, context menus, the script
// dialogs (alert, confirm, prompt), new window bounds (moveTo and friends),
// the screen and window geometry the page reads, whether a window a page
// opens may be made and whether its opener may script it, taking the new
// contents, and closing or focusing the contents when its page asks. Every
// hook has a default answering as an engine with no embedder would: nothing
// handled, a dialog dismissed (alert returns, confirm false, prompt null), a
// move or resize ignored, the geometry the primary display's with the window
// at its origin, a new window allowed with script access but kept by nobody
// (the new contents goes at once and the page sees it closed), a page that
// asks to stay (beforeunload) let go, close and focus requests ignored. A contents with no hooks set refuses every new
// window. An embedder overrides only what it does.
//
// Ownership: not owned; set with WebContents::SetEmbedderHooks by the
// contents' owner, which keeps it alive while set. Threading: the UI thread.
#ifndef ENGINE_CONTENT_BROWSER_WEB_CONTENTS_EMBEDDER_HOOKS_H_
#define ENGINE_CONTENT_BROWSER_WEB_CONTENTS_EMBEDDER_HOOKS_H_

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/base/callback.h"
#include "engine/base/native_path.h"
#include "engine/content/common/canonical_url.h"
#include "engine/content/common/media_stream_request.h"
#include "engine/content/common/permission_type.h"
#include "engine/content/common/window_open_disposition.h"
#include "engine/content/interfaces/frame_file_chooser.h"
#include "engine/content/interfaces/frame_window_requests.h"
#include "engine/geometry/rect.h"
#include "engine/geometry/size.h"

namespace engine {

class NativeKeyboardEvent;
class RenderFrameHost;
class WebContents;
struct ContextMenuParams;

// What a page asked for with window.open.
struct NewWindowRequest {
  // The frame that called open.
  RenderFrameHost* opener = nullptr;
  // about:blank when the page gave none.
  CanonicalUrl target_url;
  std::string frame_name;
  // The features string as the page gave it.
  std::string raw_features;
  bool user_gesture = false;
  // The features asked for noopener (or noreferrer).
  bool opener_suppressed = false;
  // kNewPopup when the features place or size the window, else
  // kNewForegroundPage.
  WindowOpenDisposition disposition = WindowOpenDisposition::kNewForegroundPage;
  // The bounds the features ask for in screen DIPs; a part they leave out
  // is 0.
  Rect initial_rect;
};

// What a page asked to open elsewhere (OpenUrlFromPage).
struct OpenUrlParams {
  // The frame whose document asked; valid during the call.
  RenderFrameHost* initiator = nullptr;
  CanonicalUrl url;
  // The initiator's document as the referrer (empty when it sends none).
  CanonicalUrl referrer_url;
  WindowOpenDisposition disposition = WindowOpenDisposition::kNewForegroundPage;
  bool user_gesture = false;
};

enum class NewWindowDecision {
  kRefuse,
  // The window opens beside its opener, which may script it (unless the
  // page asked for noopener).
  kAllow,
  // The window opens in a new renderer; the opener gets no handle to it.
  kAllowWithoutScriptAccess,
};

class WebContentsEmbedderHooks {
 public:
  // Runs once with the user's answer: `accepted` is OK (for alert it does
  // not matter), `user_input` what a prompt's field held.
  using ScriptDialogCallback =
      OnceCallback<void(bool accepted, const std::string& user_input)>;

  virtual ~WebContentsEmbedderHooks() = default;

  // A key event before anything else sees it; true consumes it (the page
  // and the widget's key-press callbacks never see it). By default: the
  // engine's Escape rule (WebContents::ExitPageFullscreenOnEscape).
  virtual bool PreHandleKeyboardEvent(WebContents* source,
                                      const NativeKeyboardEvent& event);
  // A key event the page left unhandled (its ack was not "consumed"); true
  // when the embedder handled it.
  virtual bool HandleKeyboardEvent(WebContents* source,
                                   const NativeKeyboardEvent& event) {
    return false;
  }
  // The page asked for a context menu; true when the embedder shows one.
  virtual bool HandleContextMenu(RenderFrameHost* frame,
                                 const ContextMenuParams& params) {
    return false;
  }

  // A page's alert, confirm or prompt. The page's renderer waits until
  // `callback` runs; dropping it unrun dismisses the dialog. `message` and
  // `default_prompt_text` are at most kMaxScriptDialogTextBytes of UTF-8.
  virtual void RunScriptDialog(WebContents* contents,
                               RenderFrameHost* frame,
                               ScriptDialogKind kind,
                               const std::string& message,
                               const std::string& default_prompt_text,
                               ScriptDialogCallback callback) {
    std::move(callback).Run(false, std::string());
  }

  // A page's file input asks the user for files of `accept_types` (lower
  // case extensions, MIME types or wildcards; empty for any): one, or any
  // number for kOpenMultiple. `callback` gets the absolute paths chosen,
  // none for a cancel (also when dropped unrun). By default: cancelled.
  using FileChooserCallback =
      OnceCallback<void(const std::vector<NativePath>& paths)>;
  virtual void RunFileChooser(RenderFrameHost* frame,
                              FileChooserMode mode,
                              const std::vector<std::string>& accept_types,
                              FileChooserCallback callback) {
    std::move(callback).Run({});
  }

  // The page asks for new outer window bounds in screen DIPs (width and
  // height never negative). The embedder may refuse or adjust them.
  virtual void SetContentsBounds(WebContents* contents, const Rect& bounds) {}

  // The screen and window geometry the page reads. False: the default.
  virtual bool GetScreenInfo(WebContents* contents, ScreenInfoRecord* info) {
    return false;
  }

  // A page of `source` asks for a new window.
  virtual NewWindowDecision DecideNewWindow(WebContents* source,
                                            const NewWindowRequest& request) {
    return NewWindowDecision::kAllow;
  }
  // The engine makes the contents of the allowed window right after this
  // returns, then calls WebContentsCreated for it (nothing runs between).
  virtual void WillCreateNewContents(WebContents* source,
                                     const NewWindowRequest& request) {}
  // The window's contents is made; it is not shown or loading yet. Nothing
  // here may destroy `source`. `new_contents` is null when a guest's
  // delegate made none (or an unusable one): the window is refused.
  virtual void WebContentsCreated(WebContents* source,
                                  WebContents* new_contents,
                                  const NewWindowRequest& request) {}
  // The window is made: `new_contents` is the embedder's from now on. Its
  // first URL starts loading after this returns, so watchers added here see
  // the whole load.
  virtual void AddNewContents(WebContents* source,
                              std::unique_ptr<WebContents> new_contents,
                              const NewWindowRequest& request) {}
  // A page of `source` asks for `params.url` to be opened as
  // `params.disposition` says (a link with a target no frame has, or a
  // link clicked with a modifier). The contents that shows it, or null when
  // none does here. By default: nothing opens.
  virtual WebContents* OpenUrlFromPage(WebContents* source,
                                       const OpenUrlParams& params) {
    return nullptr;
  }
  // The page of `contents` asks to stay when it is about to go (closed or
  // navigated away from): its beforeunload listeners prevented the event or
  // gave it a return value. `callback` runs once with the user's answer:
  // true lets the page go, false keeps it. Left unrun, the page stays.
  virtual void RunBeforeUnloadDialog(WebContents* contents,
                                     OnceCallback<void(bool proceed)> callback) {
    std::move(callback).Run(true);
  }
  // `source` is ready to close: its page (a window opened by script) asked
  // with window.close(), or WebContents::ClosePage ran its beforeunload and
  // unload handlers. The embedder destroys the contents when it agrees (from
  // a task: not inside this call).
  virtual void CloseContents(WebContents* source) {}
  // The page asks for its window to come to the front (focus) or to go back
  // (blur).
  virtual void ActivateContents(WebContents* source) {}
  virtual void DeactivateContents(WebContents* source) {}

  // Whether the page of `frame` may do what `type` names without the user's
  // gesture (the clipboard types: navigator.clipboard's reads and writes).
  // By default: not.
  virtual bool CheckPagePermission(RenderFrameHost* frame,
                                   PermissionType type) {
    return false;
  }
  // The page of `frame` asks for fullscreen (the main process checked its
  // user activation); `callback` runs once with the answer (dropped unrun:
  // refused). By default: granted, the page's view being all there is to
  // show.
  virtual void RequestFullscreenForPage(RenderFrameHost* frame,
                                        OnceCallback<void(bool)> callback) {
    std::move(callback).Run(true);
  }
  // The page of `frame` asks to lock the pointer: `user_gesture` when the
  // user's activation is there, `last_unlocked_by_target` when the page
  // itself released its last lock. `callback` runs once with the answer
  // (dropped unrun: refused). By default: refused.
  virtual void RequestPointerLock(RenderFrameHost* frame,
                                  bool user_gesture,
                                  bool last_unlocked_by_target,
                                  OnceCallback<void(bool)> callback) {
    std::move(callback).Run(false);
  }
  // The main frame `frame` asks to lock the keyboard (its keys reach the
  // page first; `escape_key_locked` when Escape is among them). `callback`
  // runs once with the answer (dropped unrun: refused). By default: refused.
  virtual void RequestKeyboardLock(RenderFrameHost* frame,
                                   bool escape_key_locked,
                                   OnceCallback<void(bool)> callback) {
    std::move(callback).Run(false);
  }
  // A frame of the page asks to capture media (`request` as the main
  // process made it); `callback` runs once with the devices and the result.
  // By default: refused.
  virtual void RequestMediaAccessPermission(
      const MediaStreamRequest& request,
      MediaResponseCallback callback) {
    std::move(callback).Run({}, MediaStreamRequestResult::kPermissionDenied);
  }
  // A frame of the page left fullscreen (exitFullscreen, its element went,
  // its document did, or WebContents::ExitPageFullscreen ended it).
  virtual void ExitFullscreenForPage(WebContents* contents) {}

  // What a page reports or asks beyond the above (frame_page_hooks.h).
  // The size the main frame's content would like, in DIPs.
  virtual void UpdatePreferredSize(WebContents* contents, const Size& size) {}
  // A frame of `contents` asks to register (kind
  // ProtocolHandlerRequestKind::kRegister) or remove a handler of `scheme`
  // at `url`; `callback` runs once with the answer (dropped unrun:
  // refused). By default: refused.
  virtual void RequestProtocolHandler(WebContents* contents,
                                      RenderFrameHost* frame,
                                      int32_t kind,
                                      const std::string& scheme,
                                      const std::string& url,
                                      OnceCallback<void(bool)> callback) {
    std::move(callback).Run(false);
  }
  // A frame asks to keep its origin's storage (navigator.storage.persist());
  // `callback` runs once with the answer and a message for the page
  // (dropped unrun: refused). By default: refused.
  using PersistentStorageCallback =
      OnceCallback<void(bool granted, const std::string& message)>;
  virtual void RequestPersistentStorage(RenderFrameHost* frame,
                                        PersistentStorageCallback callback) {
    std::move(callback).Run(false, std::string());
  }
  // The main frame set its badge (0: cleared).
  virtual void SetPageBadge(WebContents* contents, int32_t count) {}
  // The result of WebContents::Find's search `request_id`: the matches in
  // all frames, the active one's ordinal (1-based; 0 without matches) and
  // where it shows (empty: no layout); `final_update` once all frames
  // counted.
  virtual void FindReply(WebContents* contents,
                         int request_id,
                         int matches,
                         const Rect& selection_rect,
                         int active_match_ordinal,
                         bool final_update) {}
};

}  // namespace engine

#endif  // ENGINE_CONTENT_BROWSER_WEB_CONTENTS_EMBEDDER_HOOKS_H_

// WebContentsEmbedderHooks: what a web contents asks of the embedder that
// shows it: keys before and after the page, context menus, the script
// dialogs (alert, confirm, prompt), new window bounds (moveTo and friends)
// and the screen and window geometry the page reads. Every hook has a
// default answering as an engine with no embedder would: nothing handled, a
// dialog dismissed (alert returns, confirm false, prompt null), a move or
// resize ignored, and the geometry the primary display's with the window at
// its origin. An embedder overrides only what it does.
//
// Ownership: not owned; set with WebContents::SetEmbedderHooks by the
// contents' owner, which keeps it alive while set. Threading: the UI thread.
#ifndef ENGINE_CONTENT_BROWSER_WEB_CONTENTS_EMBEDDER_HOOKS_H_
#define ENGINE_CONTENT_BROWSER_WEB_CONTENTS_EMBEDDER_HOOKS_H_

#include <string>
#include <utility>

#include "engine/base/callback.h"
#include "engine/content/interfaces/frame_window_requests.h"
#include "engine/geometry/rect.h"

namespace engine {

class NativeKeyboardEvent;
class RenderFrameHost;
class WebContents;
struct ContextMenuParams;

class WebContentsEmbedderHooks {
 public:
  // Runs once with the user's answer: `accepted` is OK (for alert it does
  // not matter), `user_input` what a prompt's field held.
  using ScriptDialogCallback =
      OnceCallback<void(bool accepted, const std::string& user_input)>;

  virtual ~WebContentsEmbedderHooks() = default;

  // A key event before anything else sees it; true consumes it (the page
  // and the widget's key-press callbacks never see it).
  virtual bool PreHandleKeyboardEvent(WebContents* source,
                                      const NativeKeyboardEvent& event) {
    return false;
  }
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

  // The page asks for new outer window bounds in screen DIPs (width and
  // height never negative). The embedder may refuse or adjust them.
  virtual void SetContentsBounds(WebContents* contents, const Rect& bounds) {}

  // The screen and window geometry the page reads. False: the default.
  virtual bool GetScreenInfo(WebContents* contents, ScreenInfoRecord* info) {
    return false;
  }
};

}  // namespace engine

#endif  // ENGINE_CONTENT_BROWSER_WEB_CONTENTS_EMBEDDER_HOOKS_H_

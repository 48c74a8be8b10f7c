// WebContentsEmbedderHooks: what a web contents asks of the embedder that
// shows it, for requests of its pages: the script dialogs (alert, confirm,
// prompt), new window bounds (moveTo and friends) and the screen and window
// geometry the page reads. Every hook has a default that asks nobody: a
// dialog is dismissed (alert returns, confirm false, prompt null), a move or
// resize does nothing, and the geometry is the primary display's with the
// window at its origin.
//
// Ownership: not owned; set with WebContents::SetEmbedderHooks and cleared
// (or outliving the contents) before the embedder goes. Threading: the UI
// thread.
#ifndef ENGINE_CONTENT_BROWSER_WEB_CONTENTS_EMBEDDER_HOOKS_H_
#define ENGINE_CONTENT_BROWSER_WEB_CONTENTS_EMBEDDER_HOOKS_H_

#include <string>
#include <utility>

#include "engine/base/callback.h"
#include "engine/content/interfaces/frame_window_requests.h"
#include "engine/geometry/rect.h"

namespace engine {

class RenderFrameHost;
class WebContents;

class WebContentsEmbedderHooks {
 public:
  // Runs once with the user's answer: `accepted` is OK (for alert it does
  // not matter), `user_input` what a prompt's field held.
  using ScriptDialogCallback =
      OnceCallback<void(bool accepted, const std::string& user_input)>;

  virtual ~WebContentsEmbedderHooks() = default;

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

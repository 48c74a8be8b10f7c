// WebContentsEmbedderHooks: what a web contents asks of whoever shows it
// (the runtime's web contents object): whether a window a page opens may be
// made and whether its opener may script it, taking the new contents, and
// closing or focusing the contents when its page asks.
//
// The defaults answer as an engine with no embedder: a window may open with
// script access, but nobody keeps it (the new contents goes at once and the
// page sees it closed); close and focus requests are ignored. A contents
// with no hooks set refuses every new window.
//
// Ownership: set on a contents (WebContents::SetEmbedderHooks), not owned by
// it; it must outlive the contents or be cleared. Threading: the UI thread.
#ifndef ENGINE_CONTENT_BROWSER_WEB_CONTENTS_EMBEDDER_HOOKS_H_
#define ENGINE_CONTENT_BROWSER_WEB_CONTENTS_EMBEDDER_HOOKS_H_

#include <memory>
#include <string>

#include "engine/content/common/canonical_url.h"

namespace engine {

class RenderFrameHost;
class WebContents;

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
  virtual ~WebContentsEmbedderHooks() = default;

  // A page of `source` asks for a new window.
  virtual NewWindowDecision DecideNewWindow(WebContents* source,
                                            const NewWindowRequest& request) {
    return NewWindowDecision::kAllow;
  }
  // The window is made: `new_contents` is the embedder's from now on. Its
  // first URL starts loading after this returns, so watchers added here see
  // the whole load.
  virtual void AddNewContents(WebContents* source,
                              std::unique_ptr<WebContents> new_contents,
                              const NewWindowRequest& request) {}
  // The page of `source` (a window opened by script) asks to close. The
  // embedder destroys the contents when it agrees (from a task: not inside
  // this call).
  virtual void CloseContents(WebContents* source) {}
  // The page asks for its window to come to the front (focus) or to go back
  // (blur).
  virtual void ActivateContents(WebContents* source) {}
  virtual void DeactivateContents(WebContents* source) {}
};

}  // namespace engine

#endif  // ENGINE_CONTENT_BROWSER_WEB_CONTENTS_EMBEDDER_HOOKS_H_

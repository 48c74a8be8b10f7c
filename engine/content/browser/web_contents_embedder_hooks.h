// WebContentsEmbedderHooks: what a web contents asks of the embedder that
// shows it. Every hook has a default answering as an engine with no
// embedder would (nothing handled), so an embedder overrides only what it
// does.
//
// Ownership: set on the contents (WebContents::SetEmbedderHooks) by its
// owner, which keeps it alive while set. Threading: the UI thread.
#ifndef ENGINE_CONTENT_BROWSER_WEB_CONTENTS_EMBEDDER_HOOKS_H_
#define ENGINE_CONTENT_BROWSER_WEB_CONTENTS_EMBEDDER_HOOKS_H_

namespace engine {

class NativeKeyboardEvent;
class RenderFrameHost;
class WebContents;
struct ContextMenuParams;

class WebContentsEmbedderHooks {
 public:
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
};

}  // namespace engine

#endif  // ENGINE_CONTENT_BROWSER_WEB_CONTENTS_EMBEDDER_HOOKS_H_

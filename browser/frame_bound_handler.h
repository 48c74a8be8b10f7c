// FrameBoundHandler: what the main process's handlers of one frame's
// interface share. A handler owns itself; it goes when its web contents
// goes, or when the subclass calls Destroy() (its pipe closed, its frame
// went). It keeps the frame's global token, not the frame: the frame is
// looked up anew on each use and is null once gone.
//
// Threading: the UI thread.
#ifndef BROWSER_FRAME_BOUND_HANDLER_H_
#define BROWSER_FRAME_BOUND_HANDLER_H_

#include "engine/content/browser/render_frame_host.h"
#include "engine/content/browser/web_contents_watcher.h"

namespace vornelle {

class FrameBoundHandler : public engine::WebContentsWatcher {
 public:
  FrameBoundHandler(const FrameBoundHandler&) = delete;
  FrameBoundHandler& operator=(const FrameBoundHandler&) = delete;
  ~FrameBoundHandler() override;

 protected:
  // `frame` has a web contents.
  explicit FrameBoundHandler(engine::RenderFrameHost* frame);

  const engine::GlobalFrameToken& frame_token() const { return frame_token_; }
  // Null once the contents went (the handler goes then too).
  engine::WebContents* contents() const { return contents_; }
  // The frame, or null once it went.
  engine::RenderFrameHost* FindFrame() const;
  void Destroy();

  // engine::WebContentsWatcher:
  void WebContentsDestroyed() override;

 private:
  const engine::GlobalFrameToken frame_token_;
  engine::WebContents* contents_;
};

}  // namespace vornelle

#endif  // BROWSER_FRAME_BOUND_HANDLER_H_

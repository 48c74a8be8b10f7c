/*
 * Ties a handler's life to its frame's web contents, which it watches from construction until
 * either side goes, and finds the frame by its token.
 */
#include "browser/frame_bound_handler.h"

#include "engine/content/browser/web_contents.h"

namespace vornelle {

FrameBoundHandler::FrameBoundHandler(engine::RenderFrameHost* frame)
    : frame_token_(frame->GetGlobalFrameToken()),
      contents_(frame->GetWebContents()) {
  contents_->AddWatcher(this);
}

FrameBoundHandler::~FrameBoundHandler() {
  if (contents_)
    contents_->RemoveWatcher(this);
}

engine::RenderFrameHost* FrameBoundHandler::FindFrame() const {
  return engine::FindFrameHostByGlobalToken(frame_token_);
}

void FrameBoundHandler::Destroy() {
  delete this;
}

void FrameBoundHandler::WebContentsDestroyed() {
  contents_->RemoveWatcher(this);
  // Cleared before Destroy(), so that the destructor does not unregister a second time.
  contents_ = nullptr;
  Destroy();
}

}  // namespace vornelle

// A page's fullscreen as the main process ends it, and the engine's Escape
// rule that ends it from the keyboard.
#include <cstdint>
#include <vector>

#include "engine/base/bind.h"
#include "engine/content/browser/render_frame_host_impl.h"
#include "engine/content/browser/web_contents.h"
#include "engine/content/browser/web_contents_embedder_hooks.h"
#include "engine/content/common/input_event.h"
#include "engine/content/common/keyboard_code.h"

namespace engine {
namespace {

std::vector<GlobalFrameToken> FullscreenFrames(const WebContents* contents) {
  std::vector<GlobalFrameToken> frames;
  contents->ForEachRenderFrameHost(BindRepeating(
      [](std::vector<GlobalFrameToken>* frames, RenderFrameHost* frame) {
        if (static_cast<RenderFrameHostImpl*>(frame)->IsFullscreen())
          frames->push_back(frame->GetGlobalFrameToken());
      },
      Unretained(&frames)));
  return frames;
}

}  // namespace

bool WebContents::HasFullscreenFrame() const {
  return !FullscreenFrames(this).empty();
}

void WebContents::ExitPageFullscreen() {
  // The embedder hears each frame leave and may change the tree meanwhile:
  // the frames are found again by token.
  for (const GlobalFrameToken& token : FullscreenFrames(this)) {
    RenderFrameHost* frame = FindFrameHostByGlobalToken(token);
    if (frame && frame->GetWebContents() == this)
      static_cast<RenderFrameHostImpl*>(frame)->ExitFullscreenFromBrowser();
  }
}

bool WebContents::ExitPageFullscreenOnEscape(const NativeKeyboardEvent& event) {
  if ((event.type != InputEvent::kRawKeyDown &&
       event.type != InputEvent::kKeyDown) ||
      event.windows_key_code != static_cast<int32_t>(KeyboardCode::kEscape) ||
      !HasFullscreenFrame()) {
    return false;
  }
  ExitPageFullscreen();
  return true;
}

bool WebContentsEmbedderHooks::PreHandleKeyboardEvent(
    WebContents* source,
    const NativeKeyboardEvent& event) {
  return source && source->ExitPageFullscreenOnEscape(event);
}

}  // namespace engine

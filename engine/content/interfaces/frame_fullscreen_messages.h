// What the main process tells a frame's renderer about the page's
// fullscreen beyond the answers to its requests (frame_page_requests.h):
// the main process ended it (the user pressed Escape, the window left
// fullscreen, the application asked). Served by the renderer on the
// frame's FrameControl.
#ifndef ENGINE_CONTENT_INTERFACES_FRAME_FULLSCREEN_MESSAGES_H_
#define ENGINE_CONTENT_INTERFACES_FRAME_FULLSCREEN_MESSAGES_H_

#include <tuple>

#include "engine/content/interfaces/frame_control.h"
#include "engine/ipc/interface_method.h"
#include "engine/ipc/record_codec.h"

namespace engine {

struct ExitFullscreenRecord {
  static constexpr auto Fields() { return std::make_tuple(); }
};

namespace frame_control {

// The document's fullscreen element is no longer shown: the document drops
// it and fires "fullscreenchange" (the main process already left).
using ExitFullscreen =
    ipc::OneWayMethod<FrameControl, 0x4C1D4300, ExitFullscreenRecord>;

}  // namespace frame_control

}  // namespace engine

#endif  // ENGINE_CONTENT_INTERFACES_FRAME_FULLSCREEN_MESSAGES_H_

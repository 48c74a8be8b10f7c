// The page's zoom on its main frame's FrameControl pipe: the main process
// tells the page the zoom level it shows at (ZoomLevelToFactor of it scales
// the page: its devicePixelRatio grows by the factor, its innerWidth and
// innerHeight shrink by it). It travels on the frame's pipe so that it keeps
// its order with the frame's commits and script calls.
#ifndef ENGINE_CONTENT_INTERFACES_PAGE_ZOOM_MESSAGES_H_
#define ENGINE_CONTENT_INTERFACES_PAGE_ZOOM_MESSAGES_H_

#include <tuple>

#include "engine/content/interfaces/frame_control.h"
#include "engine/ipc/interface_method.h"
#include "engine/ipc/record_codec.h"

namespace engine {

struct PageZoomRecord {
  // A finite level; the page ignores any other.
  double zoom_level = 0;
  static constexpr auto Fields() {
    return std::make_tuple(ipc::RecordField(&PageZoomRecord::zoom_level));
  }
};

namespace frame_control {

// clang-format off
using SetPageZoomLevel = ipc::OneWayMethod<FrameControl, 0x4C1D5001,
                                           PageZoomRecord>;
// clang-format on

}  // namespace frame_control

}  // namespace engine

#endif  // ENGINE_CONTENT_INTERFACES_PAGE_ZOOM_MESSAGES_H_

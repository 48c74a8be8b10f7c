// The page's view on the frame pipes of a page's main frame: what the main
// process's RenderWidgetHostView tells the page (visibility, page focus, the
// view's size and scale, on FrameControl) and what the page tells the view
// (its background colour, on FrameHostChannel). They travel on the frame's
// pipes so that they keep their order with the frame's commits.
#ifndef ENGINE_CONTENT_INTERFACES_PAGE_VIEW_MESSAGES_H_
#define ENGINE_CONTENT_INTERFACES_PAGE_VIEW_MESSAGES_H_

#include <cstdint>
#include <tuple>

#include "engine/content/interfaces/frame_control.h"
#include "engine/content/interfaces/frame_host_channel.h"
#include "engine/ipc/interface_method.h"
#include "engine/ipc/record_codec.h"

namespace engine {

// What the view shows of the page. An occluded view is shown but covered:
// the page counts as hidden.
enum class PageVisibility : int32_t {
  kVisible = 0,
  kHidden = 1,
  kOccluded = 2,
  kMaxValue = kOccluded,
};

struct PageVisibilityRecord {
  PageVisibility visibility = PageVisibility::kVisible;
  // Whether a hidden page is throttled (timers at most once a second, no
  // animation frames).
  bool background_throttling = true;
  static constexpr auto Fields() {
    using R = PageVisibilityRecord;
    return std::make_tuple(ipc::RecordField(&R::visibility),
                           ipc::RecordField(&R::background_throttling));
  }
};

struct PageFocusRecord {
  bool focused = false;
  static constexpr auto Fields() {
    return std::make_tuple(ipc::RecordField(&PageFocusRecord::focused));
  }
};

struct ViewGeometryRecord {
  // The view's size in DIPs (the page's innerWidth and innerHeight).
  int32_t width = 0;
  int32_t height = 0;
  // Physical pixels per DIP (devicePixelRatio).
  double device_scale_factor = 1.0;
  static constexpr auto Fields() {
    using R = ViewGeometryRecord;
    return std::make_tuple(ipc::RecordField(&R::width),
                           ipc::RecordField(&R::height),
                           ipc::RecordField(&R::device_scale_factor));
  }
};

struct BackgroundColorRecord {
  // The navigation whose document has this colour.
  int64_t navigation_id = 0;
  // False when the document sets no colour of its own (then `color` is 0).
  bool has_color = false;
  // ARGB, unpremultiplied.
  uint32_t color = 0;
  static constexpr auto Fields() {
    using R = BackgroundColorRecord;
    return std::make_tuple(ipc::RecordField(&R::navigation_id),
                           ipc::RecordField(&R::has_color),
                           ipc::RecordField(&R::color));
  }
};

// Whether a colour report is well formed on its own: a report of no colour
// carries none. (Its navigation is checked against the frame's.)
inline bool IsWellFormedBackgroundColor(const BackgroundColorRecord& record) {
  return record.navigation_id > 0 && (record.has_color || record.color == 0);
}

namespace frame_control {

// clang-format off
// The view was shown, hidden or occluded, or the page's throttling changed.
using SetPageVisibility = ipc::OneWayMethod<FrameControl, 0x4C1D0F40,
                                            PageVisibilityRecord>;
// The page gained or lost focus (the view's focus, the window's activation).
using SetPageFocus = ipc::OneWayMethod<FrameControl, 0x4C1D0F41,
                                       PageFocusRecord>;
// The view's size or scale changed.
using UpdateViewGeometry = ipc::OneWayMethod<FrameControl, 0x4C1D0F42,
                                             ViewGeometryRecord>;
// clang-format on

}  // namespace frame_control

namespace frame_host_channel {

// clang-format off
// The committed document's own background colour changed (the inline style
// of its body or html element).
using DidChangeBackgroundColor = ipc::OneWayMethod<FrameHostChannel, 0x4C1D1040,
                                                   BackgroundColorRecord>;
// clang-format on

}  // namespace frame_host_channel

}  // namespace engine

#endif  // ENGINE_CONTENT_INTERFACES_PAGE_VIEW_MESSAGES_H_

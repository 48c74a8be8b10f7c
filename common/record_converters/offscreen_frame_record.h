// A frame that offscreen rendering produced into a shared GPU texture, as the
// offscreen rendering service hands it over. The service comes with the
// browser-side services work; this is the form the texture converter needs.
#ifndef VORNELLE_COMMON_RECORD_CONVERTERS_OFFSCREEN_FRAME_RECORD_H_
#define VORNELLE_COMMON_RECORD_CONVERTERS_OFFSCREEN_FRAME_RECORD_H_

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

#include "engine/geometry/rect.h"
#include "engine/geometry/size.h"

namespace vornelle {

// Keeps a frame's texture alive; destroying it hands the texture back to the
// producer. Destroyed on the thread that holds it.
class OffscreenFrameReleaser {
 public:
  virtual ~OffscreenFrameReleaser();
};

struct OffscreenFrameRecord {
  // Engine pixel formats of the textures produced.
  static constexpr int32_t kPixelFormatRgba = 27;
  static constexpr int32_t kPixelFormatBgra = 10;

  OffscreenFrameRecord();
  ~OffscreenFrameRecord();
  OffscreenFrameRecord(OffscreenFrameRecord&&) noexcept;
  OffscreenFrameRecord& operator=(OffscreenFrameRecord&&) noexcept;

  // 0 the page's own widget, 1 a popup.
  int32_t widget_type = 0;
  int32_t pixel_format = kPixelFormatRgba;
  engine::Size coded_size;
  engine::Rect visible_rect;
  engine::Rect content_rect;
  // The part of the frame that changed since the last one.
  std::optional<engine::Rect> capture_update_rect;
  std::optional<engine::Size> source_size;
  // The part of the page a region capture asked for.
  std::optional<engine::Rect> region_capture_rect;
  // Microseconds on the compositor's clock.
  int64_t timestamp = 0;
  int64_t frame_count = 0;
  std::unique_ptr<OffscreenFrameReleaser> releaser;
  // The operating system's handle of the shared texture.
  std::array<uint8_t, 8> texture_handle{};
};

}  // namespace vornelle

#endif  // VORNELLE_COMMON_RECORD_CONVERTERS_OFFSCREEN_FRAME_RECORD_H_

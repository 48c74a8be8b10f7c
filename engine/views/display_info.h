// What the engine knows about one display of the screen.
#ifndef ENGINE_VIEWS_DISPLAY_INFO_H_
#define ENGINE_VIEWS_DISPLAY_INFO_H_

#include <cstdint>
#include <string>

#include "engine/geometry/point.h"
#include "engine/geometry/rect.h"
#include "engine/geometry/size.h"
#include "engine/views/display_color_space.h"

namespace engine {

inline constexpr int64_t kInvalidDisplayId = -1;

// Whether a display reports touch input or an accelerometer.
enum class DisplaySupport : int {
  kUnknown = 0,
  kAvailable = 1,
  kUnavailable = 2,
};

enum class DisplayRotation : int {
  kRotate0 = 0,
  kRotate90 = 1,
  kRotate180 = 2,
  kRotate270 = 3,
};

// A plain record, copied freely. Bounds and work area are in screen
// coordinates of density-independent pixels; the native origin is in the
// display's own pixels.
struct DisplayInfo {
  int64_t id = kInvalidDisplayId;
  Rect bounds;
  Point native_origin;
  Rect work_area;
  float device_scale_factor = 1.0f;
  DisplaySupport touch_support = DisplaySupport::kUnknown;
  DisplaySupport accelerometer_support = DisplaySupport::kUnknown;
  Size maximum_cursor_size;
  DisplayColorSpace color_space;
  int32_t color_depth = 24;
  int32_t depth_per_component = 8;
  bool is_monochrome = false;
  // Whether the display was found on the system (rather than made up for a
  // headless session).
  bool detected = false;
  float display_frequency = 0.0f;
  std::string label;
  DisplayRotation rotation = DisplayRotation::kRotate0;

  // 0, 90, 180 or 270.
  int RotationAsDegree() const;
};

}  // namespace engine

#endif  // ENGINE_VIEWS_DISPLAY_INFO_H_

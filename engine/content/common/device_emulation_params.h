// Settings of the engine's device emulation: the screen and view a page is
// shown as if it ran on.
#ifndef ENGINE_CONTENT_COMMON_DEVICE_EMULATION_PARAMS_H_
#define ENGINE_CONTENT_COMMON_DEVICE_EMULATION_PARAMS_H_

#include <cstdint>
#include <optional>

#include "engine/geometry/point.h"
#include "engine/geometry/size.h"

namespace engine {

struct DeviceEmulationParams {
  enum ScreenPosition : int32_t {
    kDesktop = 0,
    kMobile = 1,
  };

  int32_t screen_position = kDesktop;
  // Empty means the real screen's size.
  Size screen_size;
  // Absent means the view keeps its real position.
  std::optional<Point> view_position;
  // Empty means the view's real size.
  Size view_size;
  // 0 means the real device's factor.
  float device_scale_factor = 0;
  float scale = 1;
};

}  // namespace engine

#endif  // ENGINE_CONTENT_COMMON_DEVICE_EMULATION_PARAMS_H_

// What the zoom setters of the main process's web contents and of the
// page's frame object accept: a finite number, and a factor of at least
// kMinZoomFactor (the smallest step the engine zooms out to).
#ifndef COMMON_ZOOM_LIMITS_H_
#define COMMON_ZOOM_LIMITS_H_

namespace vornelle {

inline constexpr double kMinZoomFactor = 0.25;
inline constexpr char kZoomFactorMessage[] =
    "The zoom factor must be at least 0.25";
inline constexpr char kZoomValueMessage[] =
    "The zoom level and zoom factor must be finite numbers";

}  // namespace vornelle

#endif  // COMMON_ZOOM_LIMITS_H_

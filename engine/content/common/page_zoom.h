// Zoom levels and zoom factors. A zoom level is a power of kZoomFactorBase:
// level 0 is factor 1, each step up or down multiplies or divides the
// page's size by 1.2.
#ifndef ENGINE_CONTENT_COMMON_PAGE_ZOOM_H_
#define ENGINE_CONTENT_COMMON_PAGE_ZOOM_H_

namespace engine {

inline constexpr double kZoomFactorBase = 1.2;
double ZoomLevelToFactor(double level);
double ZoomFactorToLevel(double factor);
// Whether two zoom levels (or factors) are the same for the engine: they
// differ by less than 0.001.
bool ZoomValuesEqual(double a, double b);

}  // namespace engine

#endif  // ENGINE_CONTENT_COMMON_PAGE_ZOOM_H_

// The zoom state of a page.
#include "browser/zoom_controller.h"

#include <cmath>
#include <memory>

#include "engine/content/browser/web_contents.h"

namespace vornelle {

namespace {
// Only the address matters, as the user-data key; it is private to this file, which is what makes
// the cast in FromWebContents valid.
const int kZoomControllerKey = 0;
// Levels and factors closer than this are the same zoom.
constexpr double kZoomEpsilon = 0.001;
// Level 0 is factor 1, level 1 is 1.2, level 2 is 1.44 and level -1 about 0.83.
constexpr double kZoomFactorBase = 1.2;
}  // namespace

double ZoomLevelToFactor(double level) {
  return std::pow(kZoomFactorBase, level);
}

// The inverse of ZoomLevelToFactor, by change of base: 1.44 gives 2. The factor must be above 0; 0
// gives minus infinity and a negative one NaN.
double ZoomFactorToLevel(double factor) {
  return std::log(factor) / std::log(kZoomFactorBase);
}

// A difference of exactly the limit still counts as equal; NaN equals nothing, itself included.
bool ZoomValuesEqual(double a, double b) {
  return std::fabs(a - b) <= kZoomEpsilon;
}

// static
ZoomController* ZoomController::Attach(engine::WebContents* contents) {
  if (ZoomController* existing = FromWebContents(contents))
    return existing;
  // The raw pointer is kept for the return value because ownership moves into the contents' user
  // data.
  auto* controller = new ZoomController(contents);
  contents->SetUserData(&kZoomControllerKey,
                        std::unique_ptr<ZoomController>(controller));
  return controller;
}

// static
ZoomController* ZoomController::FromWebContents(
    const engine::WebContents* contents) {
  return contents ? static_cast<ZoomController*>(
                        contents->GetUserData(&kZoomControllerKey))
                  : nullptr;
}

ZoomController::ZoomController(engine::WebContents* contents)
    : contents_(contents) {}

ZoomController::~ZoomController() {
  embedder_zoom_controller_ = nullptr;
  for (ZoomObserver& observer : observers_)
    observer.OnZoomControllerDestroyed(this);
}

bool ZoomController::SetZoomLevel(double level) {
  if (mode_ == Mode::kDisabled)
    return false;
  // A step of at most 0.001 succeeds without storing the level or calling observers.
  if (ZoomValuesEqual(level, zoom_level_))
    return true;
  const double old_level = zoom_level_;
  zoom_level_ = level;
  NotifyChange(old_level, level, mode_ == Mode::kManual);
  return true;
}

void ZoomController::SetTemporaryZoomLevel(double level) {
  // Read before it is overwritten, for the event. Unlike SetZoomLevel there is no check for an
  // equal level, so observers hear a repeated one too.
  const double old_level = zoom_level_;
  zoom_level_ = level;
  NotifyChange(old_level, level, /*temporary=*/true);
}

void ZoomController::AddObserver(ZoomObserver* observer) {
  observers_.AddObserver(observer);
}

void ZoomController::RemoveObserver(ZoomObserver* observer) {
  observers_.RemoveObserver(observer);
}

void ZoomController::NotifyChange(double old_level,
                                  double new_level,
                                  bool temporary) {
  const ZoomChangeEvent change{contents_, old_level, new_level, temporary};
  for (ZoomObserver& observer : observers_)
    observer.OnZoomChanged(change);
}

}  // namespace vornelle

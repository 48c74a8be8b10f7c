// ZoomController: the zoom state of one web contents' page. For now it holds
// what the web contents gives it at creation, the page's zoom mode and its
// default zoom factor (the `zoom` page option); the levels, their storage
// per partition and the change events come with the zoom members.
//
// Ownership: user data of the engine contents (Attach()), destroyed with
// it. Threading: UI thread.
#ifndef BROWSER_ZOOM_CONTROLLER_H_
#define BROWSER_ZOOM_CONTROLLER_H_

#include <cstdint>

#include "engine/base/supports_user_data.h"

namespace engine {
class WebContents;
}  // namespace engine

namespace vornelle {

class ZoomController : public engine::SupportsUserData::Data {
 public:
  enum class Mode : int32_t {
    // Levels per host.
    kDefault = 0,
    // A level of the page's main frame alone.
    kIsolated = 1,
    // The controller keeps the level; the page is not rescaled.
    kManual = 2,
    // Zoom requests refused.
    kDisabled = 3,
  };

  // The default factor's value while none was given.
  static constexpr double kUnsetZoomFactor = 0.001;

  // The controller of `contents`, attached when it has none.
  static ZoomController* Attach(engine::WebContents* contents);
  static ZoomController* FromWebContents(const engine::WebContents* contents);

  ZoomController(const ZoomController&) = delete;
  ZoomController& operator=(const ZoomController&) = delete;
  ~ZoomController() override;

  Mode mode() const { return mode_; }
  // Stored; applied once zoom levels exist (after the next navigation).
  void SetDefaultZoomFactor(double factor) { default_zoom_factor_ = factor; }
  double default_zoom_factor() const { return default_zoom_factor_; }

 private:
  ZoomController();

  Mode mode_ = Mode::kDefault;
  double default_zoom_factor_ = kUnsetZoomFactor;
};

}  // namespace vornelle

#endif  // BROWSER_ZOOM_CONTROLLER_H_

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

#include "engine/base/observer_list.h"
#include "engine/base/supports_user_data.h"

namespace engine {
class WebContents;
}  // namespace engine

namespace vornelle {

class ZoomController;

// Zoom levels and factors (factor = 1.2 ^ level), and the equality test
// zoom values are compared with.
double ZoomLevelToFactor(double level);
double ZoomFactorToLevel(double factor);
bool ZoomValuesEqual(double a, double b);

// One change of a page's zoom level.
struct ZoomChangeEvent {
  engine::WebContents* web_contents = nullptr;
  double old_zoom_level = 0;
  double new_zoom_level = 0;
  // Made as a temporary level (not stored for the page's host).
  bool temporary = false;
};

class ZoomObserver {
 public:
  virtual ~ZoomObserver() = default;
  virtual void OnZoomChanged(const ZoomChangeEvent& change) {}
  // `controller` is going (with its contents); it must be forgotten.
  virtual void OnZoomControllerDestroyed(ZoomController* controller) {}
};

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

  // The page's level, its observers told of each change (a nearly equal
  // level changes nothing). The interim form keeps the level here; the
  // levels per host and their storage come with the zoom members.
  bool SetZoomLevel(double level);
  double GetZoomLevel() const { return zoom_level_; }
  // A level for the page's current document only; the observers hear it as
  // temporary.
  void SetTemporaryZoomLevel(double level);

  void AddObserver(ZoomObserver* observer);
  void RemoveObserver(ZoomObserver* observer);
  // The embedder's controller of a guest page (null for none).
  void SetEmbedderZoomController(ZoomController* controller) {
    embedder_zoom_controller_ = controller;
  }
  ZoomController* embedder_zoom_controller() const {
    return embedder_zoom_controller_;
  }

 private:
  explicit ZoomController(engine::WebContents* contents);

  void NotifyChange(double old_level, double new_level, bool temporary);

  engine::WebContents* const contents_;
  Mode mode_ = Mode::kDefault;
  double default_zoom_factor_ = kUnsetZoomFactor;
  double zoom_level_ = 0;
  ZoomController* embedder_zoom_controller_ = nullptr;
  engine::ObserverList<ZoomObserver> observers_;
};

}  // namespace vornelle

#endif  // BROWSER_ZOOM_CONTROLLER_H_

// ZoomController: the zoom state of one web contents' page. It decides
// where the page's zoom level lives: in the storage partition's
// ZoomLevelMap per host (kDefault), as a temporary level of the page's main
// frame (kIsolated), only in the controller (kManual: the page is not
// rescaled), or nowhere (kDisabled: requests are refused). It keeps a
// default zoom factor (the `zoom` page option) that is applied after
// navigations, and reports every change to its observers as a
// ZoomChangeEvent.
//
// A change made through the map is reported when the map's change callback
// comes back: the controller keeps the event pending until then (the next
// mode or level change replaces it).
//
// Ownership: user data of the engine contents (Attach()), destroyed with
// it. Threading: UI thread.
#ifndef BROWSER_ZOOM_CONTROLLER_H_
#define BROWSER_ZOOM_CONTROLLER_H_

#include <cstdint>
#include <memory>
#include <optional>

#include "engine/base/callback_list_subscription.h"
#include "engine/base/observer_list.h"
#include "engine/base/supports_user_data.h"
#include "engine/base/weak_ptr.h"
#include "engine/content/browser/web_contents_watcher.h"
#include "engine/content/browser/zoom_level_map.h"

namespace engine {
class NavigationHandle;
class WebContents;
}  // namespace engine

namespace vornelle {

class ZoomController;

enum class ZoomMode : int32_t {
  // Levels per host in the zoom-level map.
  kDefault = 0,
  // A temporary level of the page's main frame.
  kIsolated = 1,
  // The controller keeps the level; the page is not rescaled.
  kManual = 2,
  // Zoom requests refused.
  kDisabled = 3,
};

struct ZoomChangeEvent {
  engine::WebContents* contents = nullptr;  // not owned
  double old_zoom_level = 0;
  double new_zoom_level = 0;
  // Made as a temporary level of the main frame, or in kManual.
  bool temporary = false;
  ZoomMode zoom_mode = ZoomMode::kDefault;
};

class ZoomObserver {
 public:
  virtual ~ZoomObserver() = default;
  virtual void OnZoomChanged(const ZoomChangeEvent& event) {}
  virtual void OnZoomControllerDestroyed(ZoomController* controller) {}
};

class ZoomController : public engine::WebContentsWatcher,
                       public engine::SupportsUserData::Data {
 public:
  using Mode = ZoomMode;

  // The default factor's value while none was given.
  static constexpr double kUnsetZoomFactor = 0.001;

  // The controller of `contents`, attached when it has none.
  static ZoomController* Attach(engine::WebContents* contents);
  static ZoomController* FromWebContents(const engine::WebContents* contents);

  ZoomController(const ZoomController&) = delete;
  ZoomController& operator=(const ZoomController&) = delete;
  ~ZoomController() override;

  engine::WeakPtr<ZoomController> GetWeakPtr() {
    return weak_factory_.GetWeakPtr();
  }

  Mode mode() const { return mode_; }
  void SetZoomMode(Mode mode);

  // False, with nothing changed, in kDisabled, without a live main frame,
  // for a level that is not a finite number, and (outside temporary
  // levels) without a committed page.
  bool SetZoomLevel(double level);
  // The own level in kManual, else the engine's level of the page.
  double GetZoomLevel() const;
  // The level as the main frame's temporary level; observers hear it.
  void SetTemporaryZoomLevel(double level);

  // Stored; applied after the next navigation (kUnsetZoomFactor: none).
  void SetDefaultZoomFactor(double factor) { default_zoom_factor_ = factor; }
  double default_zoom_factor() const { return default_zoom_factor_; }

  void AddObserver(ZoomObserver* observer);
  void RemoveObserver(ZoomObserver* observer);

  // The embedder's controller of a guest (null: none).
  void SetEmbedderZoomController(ZoomController* embedder);
  ZoomController* embedder_zoom_controller() const {
    return embedder_controller_.get();
  }

  // The contents' map was replaced: follow the new one.
  void OnZoomLevelMapReplaced();

  // Tests: whether an event waits for the map's callback.
  bool has_pending_event_for_testing() const {
    return pending_event_.has_value();
  }

 private:
  explicit ZoomController(engine::WebContents* contents);

  engine::ZoomLevelMap* map() const { return zoom_level_map_.get(); }
  engine::ZoomFrameId MainFrameId() const;
  // The engine's level of the page (the map's default without a page).
  double GetEngineZoomLevel() const;
  void NotifyObservers(const ZoomChangeEvent& event);
  void Subscribe();
  void OnZoomLevelMapChanged(const engine::ZoomLevelMap::Change& change);
  // With an empty host: every kind of change.
  void HandleZoomLevelMapChanged(const std::string& host);
  void ResetZoomModeOnNavigation(const engine::CanonicalUrl& url);
  void ApplyDefaultZoomFactorOnNavigation(const engine::CanonicalUrl& url);

  // engine::WebContentsWatcher:
  void DidFinishNavigation(engine::NavigationHandle* navigation) override;
  void WebContentsDestroyed() override;

  engine::WebContents* contents_;
  Mode mode_ = Mode::kDefault;
  double own_level_ = 0;
  double default_zoom_factor_ = kUnsetZoomFactor;
  std::optional<ZoomChangeEvent> pending_event_;
  engine::WeakPtr<ZoomController> embedder_controller_;
  engine::ObserverList<ZoomObserver> observers_;
  engine::WeakPtr<engine::ZoomLevelMap> zoom_level_map_;
  engine::CallbackListSubscription change_subscription_;
  engine::WeakPtrFactory<ZoomController> weak_factory_{this};
};

}  // namespace vornelle

#endif  // BROWSER_ZOOM_CONTROLLER_H_

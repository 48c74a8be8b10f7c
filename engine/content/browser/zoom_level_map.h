// ZoomLevelMap: the zoom levels of one storage partition's pages. A page's
// level is, in this order: the temporary level of its main frame (a level
// that belongs to that frame alone and is never stored), the level of its
// committed URL's scheme and host, the level of the host, the map's default
// level. Every change runs the change callbacks with what changed.
//
// Levels (engine/content/common/page_zoom.h) that are not finite numbers
// are never taken.
//
// Ownership: owned by its StoragePartition, with the partition's
// ZoomLevelDelegate (which the browser context gives, see
// BrowserContext::CreateZoomLevelDelegate). Threading: the UI thread.
#ifndef ENGINE_CONTENT_BROWSER_ZOOM_LEVEL_MAP_H_
#define ENGINE_CONTENT_BROWSER_ZOOM_LEVEL_MAP_H_

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/base/callback.h"
#include "engine/base/callback_list.h"
#include "engine/base/callback_list_subscription.h"
#include "engine/base/weak_ptr.h"
#include "engine/content/common/canonical_url.h"
#include "engine/content/common/page_zoom.h"

namespace engine {

class WebContents;
class ZoomLevelMap;

// The host a URL's level is kept under: its host without one trailing dot,
// or the whole URL text when it has no host (a file: or data: URL).
std::string ZoomHostOfUrl(const CanonicalUrl& url);

// What a browser context attaches to each partition's map: it hears the map
// made and may fill it (stored levels) and watch it (to store changes).
class ZoomLevelDelegate {
 public:
  virtual ~ZoomLevelDelegate() = default;
  virtual void InitZoomLevelMap(ZoomLevelMap* map) = 0;
};

// A main frame, by its process id and routing id.
struct ZoomFrameId {
  int32_t process_id = 0;
  int32_t routing_id = 0;
  friend bool operator<(const ZoomFrameId& a, const ZoomFrameId& b) {
    return std::make_pair(a.process_id, a.routing_id) <
           std::make_pair(b.process_id, b.routing_id);
  }
};

class ZoomLevelMap {
 public:
  enum class ChangeMode {
    kHost = 0,
    kSchemeAndHost = 1,
    kTemporary = 2,
    kDefault = 3,
  };
  // One change: `host` (and `scheme`) for the per-host kinds, empty for
  // the temporary and default kinds.
  struct Change {
    ChangeMode mode = ChangeMode::kHost;
    std::string host;
    std::string scheme;
    double zoom_level = 0;
  };
  using ChangedCallback = RepeatingCallback<void(const Change&)>;

  ZoomLevelMap();
  ZoomLevelMap(const ZoomLevelMap&) = delete;
  ZoomLevelMap& operator=(const ZoomLevelMap&) = delete;
  ~ZoomLevelMap();

  double GetDefaultZoomLevel() const { return default_level_; }
  void SetDefaultZoomLevel(double level);

  // The host's level, else the default.
  double GetZoomLevelForHost(std::string_view host) const;
  // The scheme and host's level, else the host's, else the default.
  double GetZoomLevelForHostAndScheme(std::string_view scheme,
                                      std::string_view host) const;
  // Whether a level is kept for the scheme and host, or for the host.
  bool HasZoomLevel(std::string_view scheme, std::string_view host) const;
  // A level nearly equal to the default removes the host's entry (the
  // host then follows the default); the callbacks hear the change either
  // way.
  void SetZoomLevelForHost(std::string_view host, double level);
  void SetZoomLevelForHostAndScheme(std::string_view scheme,
                                    std::string_view host,
                                    double level);
  // The per-host levels (mode kHost), by host.
  std::vector<Change> GetAllZoomLevels() const;

  bool UsesTemporaryZoomLevel(ZoomFrameId frame) const;
  double GetTemporaryZoomLevel(ZoomFrameId frame) const;
  void SetTemporaryZoomLevel(ZoomFrameId frame, double level);
  // Nothing happens for a frame without one.
  void ClearTemporaryZoomLevel(ZoomFrameId frame);

  // The level of the page `contents` shows (see the class comment); the
  // default for a contents without a page.
  double GetZoomLevelForWebContents(const WebContents* contents) const;
  // The main frame of `contents` as the temporary levels know it (a zero id
  // without a page).
  static ZoomFrameId MainFrameIdOf(const WebContents* contents);

  // The page of `contents` shows its error document: it gets its level
  // again.
  void RefreshErrorPageZoom(WebContents* contents);

  [[nodiscard]] CallbackListSubscription AddZoomLevelChangedCallback(
      ChangedCallback callback);

  WeakPtr<ZoomLevelMap> GetWeakPtr() { return weak_factory_.GetWeakPtr(); }

 private:
  void Notify(Change change);

  double default_level_ = 0;
  std::map<std::string, double, std::less<>> host_levels_;
  // By scheme, then host.
  std::map<std::string, std::map<std::string, double, std::less<>>, std::less<>>
      scheme_host_levels_;
  std::map<ZoomFrameId, double> temporary_levels_;
  RepeatingCallbackList<void(const Change&)> callbacks_;
  WeakPtrFactory<ZoomLevelMap> weak_factory_{this};
};

}  // namespace engine

#endif  // ENGINE_CONTENT_BROWSER_ZOOM_LEVEL_MAP_H_

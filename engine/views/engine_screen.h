// EngineScreen: the process's screen model. It reads the window table's display
// configuration (OsDisplayConfiguration) into DisplayInfo records and
// converts between screen pixels and DIPs by the scale of the display a
// window or point is on, so the OS layer and the toolkit agree. Observers hear
// displays added, removed and changed.
//
// DIP geometry of a display: its origin is the monitor's pixel origin, its
// size the pixel size divided by the scale (rounded). A point converts
// relative to its display's origin.
//
// At most one per process (a registered instance); whoever creates it owns
// it. It observes the window table that is alive when it is made; that table
// outlives it. Without a table it has no displays. UI thread.
#ifndef ENGINE_VIEWS_ENGINE_SCREEN_H_
#define ENGINE_VIEWS_ENGINE_SCREEN_H_

#include <cstdint>
#include <optional>
#include <vector>

#include "engine/base/observer_list.h"
#include "engine/geometry/point.h"
#include "engine/geometry/point_f.h"
#include "engine/geometry/rect.h"
#include "engine/os/os_display_configuration.h"
#include "engine/os/os_window_messages.h"
#include "engine/views/display_info.h"

namespace engine {

class OsWindowTable;

// Which metrics of a display changed (a bit set).
enum DisplayMetric : uint32_t {
  kDisplayMetricNone = 0,
  kDisplayMetricBounds = 1 << 0,
  kDisplayMetricWorkArea = 1 << 1,
  kDisplayMetricDeviceScaleFactor = 1 << 2,
  kDisplayMetricRotation = 1 << 3,
  kDisplayMetricPrimary = 1 << 4,
};

class DisplayChangeObserver {
 public:
  virtual void OnDisplayAdded(const DisplayInfo& display) {}
  virtual void OnDisplayRemoved(const DisplayInfo& display) {}
  // |changed_metrics| is a DisplayMetric set.
  virtual void OnDisplayMetricsChanged(const DisplayInfo& display,
                                       uint32_t changed_metrics) {}

 protected:
  virtual ~DisplayChangeObserver() = default;
};

class EngineScreen : public OsDisplayConfiguration::Observer {
 public:
  EngineScreen();
  EngineScreen(const EngineScreen&) = delete;
  EngineScreen& operator=(const EngineScreen&) = delete;
  ~EngineScreen() override;

  // Displays in the configuration's order; empty without a window table.
  std::vector<DisplayInfo> GetAllDisplays() const;
  int GetNumDisplays() const;
  // The primary display; a record with kInvalidDisplayId without a table.
  DisplayInfo GetPrimaryDisplay() const;
  // By DIP point and rectangle (nearest when none contains or overlaps it).
  DisplayInfo GetDisplayNearestPoint(const Point& point) const;
  DisplayInfo GetDisplayMatching(const Rect& rect) const;
  DisplayInfo GetDisplayNearestWindow(OsWindowHandle window) const;
  std::optional<DisplayInfo> GetDisplayWithId(int64_t id) const;
  // The pointer, in DIPs.
  Point GetCursorScreenPoint() const;

  // Conversions. Points go by the display they are on; rectangles by the
  // window's display (a window of 0: the display the rectangle is on).
  Point ScreenToDipPoint(const Point& pixels) const;
  // The same without rounding: the display is chosen by the rounded point,
  // the result keeps its fractions.
  PointF ScreenToDipPointF(const PointF& pixels) const;
  Point DipToScreenPoint(const Point& dips) const;
  Rect ScreenToDipRect(OsWindowHandle window, const Rect& pixels) const;
  Rect DipToScreenRect(OsWindowHandle window, const Rect& dips) const;
  float GetScaleFactorForWindow(OsWindowHandle window) const;

  void AddObserver(DisplayChangeObserver* observer);
  void RemoveObserver(DisplayChangeObserver* observer);

  // OsDisplayConfiguration::Observer.
  void OnDisplaysChanged(const std::vector<OsMonitor>& removed) override;

 private:
  OsWindowTable* table_ = nullptr;
  std::vector<DisplayInfo> last_displays_;
  int64_t last_primary_id_ = kInvalidDisplayId;
  ObserverList<DisplayChangeObserver> observers_;
};

// The living screen, or null.
EngineScreen* GetScreenInstance();

// The conversions themselves, for code that needs them with or without an
// EngineScreen (widgets). |table| may be null: then DIPs are pixels.
namespace dip {

DisplayInfo DisplayFromMonitor(const OsMonitor& monitor);
Point ScreenToDipPoint(const OsWindowTable* table, const Point& pixels);
PointF ScreenToDipPointF(const OsWindowTable* table, const PointF& pixels);
Point DipToScreenPoint(const OsWindowTable* table, const Point& dips);
Rect ScreenToDipRect(const OsWindowTable* table,
                     OsWindowHandle window,
                     const Rect& pixels);
Rect DipToScreenRect(const OsWindowTable* table,
                     OsWindowHandle window,
                     const Rect& dips);
// A size (no origin) by a window's scale.
int DipToPixels(float scale, int dips);
int PixelsToDips(float scale, int pixels);
float ScaleForWindow(const OsWindowTable* table, OsWindowHandle window);

}  // namespace dip

}  // namespace engine

#endif  // ENGINE_VIEWS_ENGINE_SCREEN_H_

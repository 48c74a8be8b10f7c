// The screen model over the window table's displays, and DIP conversion.
#include "engine/views/engine_screen.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/base/process_wide.h"
#include "engine/geometry/geometry_conversions.h"
#include "engine/os/os_window_table.h"

namespace engine {

namespace {
// Converts points and rectangles between screen pixels and DIPs and describes displays, working
// from the window table's current monitor list on each call. A conversion first picks one monitor,
// by point, rectangle or window, and then scales about that monitor's pixel origin, which is the
// same in both spaces. The EngineScreen queries and conversions lean on the free functions in dip,
// which take the table as an argument. The screen also keeps a snapshot of the displays and the
// primary id, and OnDisplaysChanged compares it with the new state to tell observers what differs.
RegisteredInstance<EngineScreen> g_screen;

// Lookups in the display configuration take points and rectangles within
// the desktop's coordinate limits (the window table keeps windows within
// +-1,000,000 pixels); anything further out is as far as that.
constexpr int kDesktopLimit = 1000000;

// The clamped point serves only to pick a monitor; the conversions then scale the caller's own
// coordinates.
Point ClampForLookup(const Point& point) {
  return Point(std::clamp(point.x(), -kDesktopLimit, kDesktopLimit),
               std::clamp(point.y(), -kDesktopLimit, kDesktopLimit));
}

Rect ClampForLookup(const Rect& rect) {
  // The size cap is the full span from -1,000,000 to 1,000,000, so origin plus size is at most
  // 3,000,000 and cannot overflow an int.
  return Rect(ClampForLookup(rect.origin()),
              Size(std::min(rect.width(), 2 * kDesktopLimit),
                   std::min(rect.height(), 2 * kDesktopLimit)));
}

// A point off every monitor still resolves to the nearest one. Callers dereference the result
// unchecked, so the configuration must hold at least one monitor.
const OsMonitor* MonitorForPixelPoint(const OsWindowTable* table,
                                      const Point& pixels) {
  const OsDisplayConfiguration& displays = table->displays();
  return displays.Find(displays.MonitorFromPoint(ClampForLookup(pixels),
                                                 MONITOR_DEFAULTTONEAREST));
}

// The monitor whose DIP bounds hold (or are nearest) the DIP point.
const OsMonitor* MonitorForDipPoint(const OsWindowTable* table,
                                    const Point& dips) {
  const OsMonitor* best = nullptr;
  int64_t best_distance = 0;
  for (const OsMonitor& monitor : table->displays().monitors()) {
    // DIP bounds keep the pixel origin but shrink with the scale, so neighbours can have gaps
    // between them. A 3840 pixel wide monitor at 0 with scale 2 covers DIPs 0 to 1920, while the
    // next one starts at 3840. DIP x 2500 is on neither: it is 580 from the first and 1340 from
    // the second, so the first is chosen.
    Rect bounds = dip::DisplayFromMonitor(monitor).bounds;
    if (bounds.Contains(dips))
      return &monitor;
    // Without the clamp, two squared differences near 2^31 would add up to about 2^63, past the
    // end of int64_t.
    const Point clamped = ClampForLookup(dips);
    const int64_t x = clamped.x();
    const int64_t y = clamped.y();
    // On each axis the distance is 0 inside the monitor's span, otherwise the gap to the nearer
    // edge.
    int64_t dx = std::max<int64_t>({bounds.x() - x, 0, x - bounds.right()});
    int64_t dy = std::max<int64_t>({bounds.y() - y, 0, y - bounds.bottom()});
    int64_t distance = dx * dx + dy * dy;
    // The strict comparison keeps the earlier monitor on a tie; the null test lets the first one
    // in whatever its distance.
    if (!best || distance < best_distance) {
      best = &monitor;
      best_distance = distance;
    }
  }
  return best;
}

// The largest overlap wins: a 100x100 rectangle with 60 columns on one display and 40 on another
// goes to the first, 6000 against 4000. An empty rectangle, or one off every display, has no
// overlap area and goes by its centre point instead.
const OsMonitor* MonitorForDipRect(const OsWindowTable* table,
                                   const Rect& dips) {
  const OsMonitor* best = nullptr;
  int64_t best_area = 0;
  for (const OsMonitor& monitor : table->displays().monitors()) {
    Rect overlap = dip::DisplayFromMonitor(monitor).bounds;
    overlap.Intersect(dips);
    if (overlap.size().Area64() > best_area) {
      best = &monitor;
      best_area = overlap.size().Area64();
    }
  }
  return best ? best : MonitorForDipPoint(table, dips.CenterPoint());
}

// Callers check IsWindow first, so the handle passed here names an existing window.
const OsMonitor* MonitorForWindow(const OsWindowTable* table,
                                  OsWindowHandle window) {
  return table->displays().Find(
      table->MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST));
}

// Coordinates from outside (script, a test) may be anywhere in the 32-bit
// range: the arithmetic is done in doubles and saturates at the ends.
int SaturatedToInt(double value) {
  // NaN fails both range comparisons below and would reach the cast, which is undefined for it.
  if (std::isnan(value))
    return 0;
  // The limits are tested before the cast because converting an out-of-range double to int is
  // undefined.
  if (value >= static_cast<double>(std::numeric_limits<int>::max()))
    return std::numeric_limits<int>::max();
  if (value <= static_cast<double>(std::numeric_limits<int>::min()))
    return std::numeric_limits<int>::min();
  return static_cast<int>(value);
}

// Only the distance from the origin is scaled. Value 2121 with origin 1920 and factor 0.5 gives
// 1920 + floor(100.5) = 2020. Floor, unlike truncation, rounds the same way on both sides of the
// origin: a distance of -101 becomes -51, not -50.
int ScaleCoordinate(int value, int origin, double factor) {
  return SaturatedToInt(
      origin + std::floor((static_cast<double>(value) - origin) * factor));
}

// Flooring loses the fraction, so a round trip need not return the same pixel: at scale 2 and
// origin 0, pixel 101 becomes DIP 50, which converts back to 100.
Point PixelToDipOn(const OsMonitor& monitor, const Point& pixels) {
  const Point& origin = monitor.bounds.origin();
  const double factor = 1.0 / monitor.scale;
  return Point(ScaleCoordinate(pixels.x(), origin.x(), factor),
               ScaleCoordinate(pixels.y(), origin.y(), factor));
}

Point DipToPixelOn(const OsMonitor& monitor, const Point& dips) {
  const Point& origin = monitor.bounds.origin();
  return Point(ScaleCoordinate(dips.x(), origin.x(), monitor.scale),
               ScaleCoordinate(dips.y(), origin.y(), monitor.scale));
}

// The origin is floored but the size is rounded by itself, so a width converts alike wherever the
// rectangle stands. At scale 2 and monitor origin 0, x 101 with width 101 becomes x 50 with width
// 51. The right edge is therefore not always the converted right pixel.
Rect PixelRectToDipOn(const OsMonitor& monitor, const Rect& pixels) {
  return Rect(PixelToDipOn(monitor, pixels.origin()),
              Size(dip::PixelsToDips(monitor.scale, pixels.width()),
                   dip::PixelsToDips(monitor.scale, pixels.height())));
}

Rect DipRectToPixelOn(const OsMonitor& monitor, const Rect& dips) {
  return Rect(DipToPixelOn(monitor, dips.origin()),
              Size(dip::DipToPixels(monitor.scale, dips.width()),
                   dip::DipToPixels(monitor.scale, dips.height())));
}

DisplayRotation RotationFromDegrees(int degrees) {
  switch (degrees) {
    case 90:
      return DisplayRotation::kRotate90;
    case 180:
      return DisplayRotation::kRotate180;
    case 270:
      return DisplayRotation::kRotate270;
    // Any angle other than the three above counts as unrotated.
    default:
      return DisplayRotation::kRotate0;
  }
}

}  // namespace

namespace dip {

int DipToPixels(float scale, int dips) {
  return SaturatedToInt(std::round(dips * static_cast<double>(scale)));
}

// Halves round away from zero: 101 pixels at scale 2 are 51 DIPs. A scale of 0 ends in
// SaturatedToInt as infinity or NaN, giving an int limit or 0.
int PixelsToDips(float scale, int pixels) {
  return SaturatedToInt(std::round(pixels / static_cast<double>(scale)));
}

DisplayInfo DisplayFromMonitor(const OsMonitor& monitor) {
  DisplayInfo display;
  display.id = monitor.id;
  // The monitor's own origin is at distance 0 from itself, so it comes through unscaled. The work
  // area's offset does scale: one starting 40 pixels below the top at scale 2 starts 20 DIPs below
  // it.
  display.bounds = PixelRectToDipOn(monitor, monitor.bounds);
  display.work_area = PixelRectToDipOn(monitor, monitor.work_area);
  display.native_origin = monitor.bounds.origin();
  display.device_scale_factor = monitor.scale;
  display.rotation = RotationFromDegrees(monitor.rotation);
  display.label = monitor.device_name;
  display.detected = true;
  // A fixed rate, not read from the monitor.
  display.display_frequency = 60.0f;
  // The size is in pixels, 32 DIPs scaled up: 48 at scale 1.5.
  display.maximum_cursor_size = Size(dip::DipToPixels(monitor.scale, 32),
                                     dip::DipToPixels(monitor.scale, 32));
  return display;
}

Point ScreenToDipPoint(const OsWindowTable* table, const Point& pixels) {
  if (!table)
    return pixels;
  return PixelToDipOn(*MonitorForPixelPoint(table, pixels), pixels);
}

PointF ScreenToDipPointF(const OsWindowTable* table, const PointF& pixels) {
  if (!table)
    return pixels;
  const OsMonitor& monitor =
      *MonitorForPixelPoint(table, ToRoundedPoint(pixels));
  const DisplayInfo display = DisplayFromMonitor(monitor);
  const float scale = monitor.scale;
  // Same formula as PixelToDipOn without the floor: at scale 2 and origin 0, pixel 101 gives 50.5
  // rather than 50.
  return PointF(
      static_cast<float>(display.bounds.x()) +
          (pixels.x() - static_cast<float>(monitor.bounds.x())) / scale,
      static_cast<float>(display.bounds.y()) +
          (pixels.y() - static_cast<float>(monitor.bounds.y())) / scale);
}

Point DipToScreenPoint(const OsWindowTable* table, const Point& dips) {
  if (!table)
    return dips;
  // The monitor is looked up by DIP bounds here, not by pixel bounds as in ScreenToDipPoint.
  return DipToPixelOn(*MonitorForDipPoint(table, dips), dips);
}

Rect ScreenToDipRect(const OsWindowTable* table,
                     OsWindowHandle window,
                     const Rect& pixels) {
  if (!table)
    return pixels;
  // A handle that is 0 or no longer names a window falls back to the rectangle's own monitor. A
  // live window's monitor decides even when the rectangle lies elsewhere, so one scale applies to
  // the whole rectangle.
  const OsMonitor* monitor =
      window && table->IsWindow(window)
          ? MonitorForWindow(table, window)
          : table->displays().Find(table->displays().MonitorFromRect(
                ClampForLookup(pixels), MONITOR_DEFAULTTONEAREST));
  return PixelRectToDipOn(*monitor, pixels);
}

Rect DipToScreenRect(const OsWindowTable* table,
                     OsWindowHandle window,
                     const Rect& dips) {
  if (!table)
    return dips;
  const OsMonitor* monitor = window && table->IsWindow(window)
                                 ? MonitorForWindow(table, window)
                                 : MonitorForDipRect(table, dips);
  return DipRectToPixelOn(*monitor, dips);
}

float ScaleForWindow(const OsWindowTable* table, OsWindowHandle window) {
  // A missing table or window means unscaled, so callers can multiply by the result without a
  // check.
  if (!table || !table->IsWindow(window))
    return 1.0f;
  return MonitorForWindow(table, window)->scale;
}

}  // namespace dip

EngineScreen::EngineScreen() : table_(OsWindowTable::Get()) {
  g_screen.Register(this, "EngineScreen");
  if (table_) {
    table_->displays().AddObserver(this);
    // This snapshot is the baseline for the first OnDisplaysChanged; without it every existing
    // display would be announced as added.
    last_displays_ = GetAllDisplays();
    last_primary_id_ = GetPrimaryDisplay().id;
  }
}

EngineScreen::~EngineScreen() {
  // The table must still be alive here, as the observer list to leave belongs to its display
  // configuration.
  if (table_)
    table_->displays().RemoveObserver(this);
  g_screen.Unregister(this);
}

EngineScreen* GetScreenInstance() {
  return g_screen.GetIfExists();
}

std::vector<DisplayInfo> EngineScreen::GetAllDisplays() const {
  std::vector<DisplayInfo> displays;
  if (!table_)
    return displays;
  for (const OsMonitor& monitor : table_->displays().monitors())
    displays.push_back(dip::DisplayFromMonitor(monitor));
  return displays;
}

int EngineScreen::GetNumDisplays() const {
  return table_ ? static_cast<int>(table_->displays().monitors().size()) : 0;
}

DisplayInfo EngineScreen::GetPrimaryDisplay() const {
  if (!table_)
    return DisplayInfo();
  return dip::DisplayFromMonitor(table_->displays().primary());
}

DisplayInfo EngineScreen::GetDisplayNearestPoint(const Point& point) const {
  if (!table_)
    return DisplayInfo();
  return dip::DisplayFromMonitor(*MonitorForDipPoint(table_, point));
}

DisplayInfo EngineScreen::GetDisplayMatching(const Rect& rect) const {
  if (!table_)
    return DisplayInfo();
  return dip::DisplayFromMonitor(*MonitorForDipRect(table_, rect));
}

DisplayInfo EngineScreen::GetDisplayNearestWindow(OsWindowHandle window) const {
  if (!table_)
    return DisplayInfo();
  // A window that no longer exists is given the primary display, while a missing table gives an
  // empty record.
  if (!table_->IsWindow(window))
    return GetPrimaryDisplay();
  return dip::DisplayFromMonitor(*MonitorForWindow(table_, window));
}

std::optional<DisplayInfo> EngineScreen::GetDisplayWithId(int64_t id) const {
  for (const DisplayInfo& display : GetAllDisplays()) {
    if (display.id == id)
      return display;
  }
  return std::nullopt;
}

Point EngineScreen::GetCursorScreenPoint() const {
  if (!table_)
    return Point();
  return dip::ScreenToDipPoint(table_, table_->GetCursorPosition());
}

Point EngineScreen::ScreenToDipPoint(const Point& pixels) const {
  return dip::ScreenToDipPoint(table_, pixels);
}

PointF EngineScreen::ScreenToDipPointF(const PointF& pixels) const {
  return dip::ScreenToDipPointF(table_, pixels);
}

Point EngineScreen::DipToScreenPoint(const Point& dips) const {
  return dip::DipToScreenPoint(table_, dips);
}

Rect EngineScreen::ScreenToDipRect(OsWindowHandle window,
                                   const Rect& pixels) const {
  return dip::ScreenToDipRect(table_, window, pixels);
}

Rect EngineScreen::DipToScreenRect(OsWindowHandle window,
                                   const Rect& dips) const {
  return dip::DipToScreenRect(table_, window, dips);
}

float EngineScreen::GetScaleFactorForWindow(OsWindowHandle window) const {
  return dip::ScaleForWindow(table_, window);
}

void EngineScreen::AddObserver(DisplayChangeObserver* observer) {
  observers_.AddObserver(observer);
}

void EngineScreen::RemoveObserver(DisplayChangeObserver* observer) {
  observers_.RemoveObserver(observer);
}

void EngineScreen::OnDisplaysChanged(const std::vector<OsMonitor>& removed) {
  std::vector<DisplayInfo> now = GetAllDisplays();
  const int64_t old_primary = last_primary_id_;
  const int64_t new_primary = GetPrimaryDisplay().id;
  // The stored state is brought up to date before any observer runs, so an observer that causes
  // another change has it compared with this state. The loops below walk the locals, which such a
  // nested call cannot alter.
  last_primary_id_ = new_primary;
  std::vector<DisplayInfo> previous = std::move(last_displays_);
  last_displays_ = now;
  auto find = [](const std::vector<DisplayInfo>& list,
                 int64_t id) -> const DisplayInfo* {
    for (const DisplayInfo& display : list) {
      if (display.id == id)
        return &display;
    }
    return nullptr;
  };
  // Removals are announced first, with the display's last known record, since the current list no
  // longer has it.
  for (const DisplayInfo& display : previous) {
    if (!find(now, display.id)) {
      for (DisplayChangeObserver& observer : observers_)
        observer.OnDisplayRemoved(display);
    }
  }
  for (const DisplayInfo& display : now) {
    const DisplayInfo* before = find(previous, display.id);
    // A new display gets only OnDisplayAdded, even if it is also the new primary.
    if (!before) {
      for (DisplayChangeObserver& observer : observers_)
        observer.OnDisplayAdded(display);
      continue;
    }
    uint32_t changed = kDisplayMetricNone;
    if (before->bounds != display.bounds)
      changed |= kDisplayMetricBounds;
    if (before->work_area != display.work_area)
      changed |= kDisplayMetricWorkArea;
    if (before->device_scale_factor != display.device_scale_factor)
      changed |= kDisplayMetricDeviceScaleFactor;
    if (before->rotation != display.rotation)
      changed |= kDisplayMetricRotation;
    // The bit goes to both the display that lost the primary role and the one that gained it: when
    // it moves from id 1 to id 2, both are flagged and id 3 is not. If there was no primary
    // before, nobody is flagged.
    if ((display.id == new_primary) != (display.id == old_primary) &&
        old_primary != kInvalidDisplayId)
      changed |= kDisplayMetricPrimary;
    // All changes to one display arrive in a single call. A change to a field not compared above,
    // such as the label, is not reported by itself.
    if (changed != kDisplayMetricNone) {
      for (DisplayChangeObserver& observer : observers_)
        observer.OnDisplayMetricsChanged(display, changed);
    }
  }
}

}  // namespace engine

// The desktop's monitors as the window layer sees them: physical-pixel
// bounds, work area, scale, rotation and id, one of them primary, and the
// desktop's monitor lookups (from a window, a point or a rectangle, with the
// nearest rule). Tests add and remove monitors; the window table then moves
// windows onto a remaining display and broadcasts WM_DISPLAYCHANGE.
#ifndef ENGINE_OS_OS_DISPLAY_CONFIGURATION_H_
#define ENGINE_OS_OS_DISPLAY_CONFIGURATION_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/geometry/point.h"
#include "engine/geometry/rect.h"

namespace engine {

// A monitor handle; 0 is none. Handles are never reused.
using OsMonitorHandle = uint32_t;

struct OsMonitor {
  OsMonitorHandle handle = 0;
  int64_t id = 0;      // stable display id, given by whoever adds it
  Rect bounds;         // physical pixels, in the virtual screen
  Rect work_area;      // bounds less task bars
  float scale = 1.0f;  // device pixels per DIP; dpi = 96 * scale
  int rotation = 0;    // degrees clockwise: 0, 90, 180 or 270
  bool primary = false;
  std::string device_name;  // "\\.\DISPLAY<n>"

  int dpi() const;
};

// Owned by OsWindowTable (OsWindowTable::displays()); UI thread. Holds at
// least one monitor at all times: the default is one 1920x1080 monitor at
// scale 1 with a 40-pixel task bar at the bottom.
class OsDisplayConfiguration {
 public:
  class Observer {
   public:
    // After monitors were added, removed or changed. `removed` holds the
    // monitors that are gone, as they were.
    virtual void OnDisplaysChanged(const std::vector<OsMonitor>& removed) = 0;

   protected:
    virtual ~Observer() = default;
  };

  OsDisplayConfiguration();
  OsDisplayConfiguration(const OsDisplayConfiguration&) = delete;
  OsDisplayConfiguration& operator=(const OsDisplayConfiguration&) = delete;
  ~OsDisplayConfiguration();

  // Observers are not owned and must be removed before they die.
  void AddObserver(Observer* observer);
  void RemoveObserver(Observer* observer);

  // Adds a monitor and returns its handle; 0 with a logged reason when the
  // record is invalid (empty bounds, a work area outside the bounds, a scale
  // outside 0.5-8, a rotation other than a multiple of 90, an id in use, or
  // bounds overlapping another monitor). The first monitor, or one marked
  // primary, becomes the primary.
  OsMonitorHandle AddMonitor(const OsMonitor& monitor);
  // Removes a monitor; false when there is no such monitor or it is the last
  // one. When the primary goes, the first remaining monitor becomes primary.
  bool RemoveMonitor(OsMonitorHandle handle);
  // Changes a monitor's work area, scale or rotation; the same checks as
  // AddMonitor. The bounds and id stay.
  bool UpdateMonitor(OsMonitorHandle handle,
                     const Rect& work_area,
                     float scale,
                     int rotation);
  // Replaces every monitor with the default one (tests).
  void Reset();

  const std::vector<OsMonitor>& monitors() const { return monitors_; }
  const OsMonitor& primary() const;
  const OsMonitor* Find(OsMonitorHandle handle) const;
  // The union of the monitors' bounds.
  Rect VirtualScreen() const;

  // The desktop's lookups; `flags` is MONITOR_DEFAULTTONULL (0 when nothing
  // matches), MONITOR_DEFAULTTOPRIMARY or MONITOR_DEFAULTTONEAREST. A
  // rectangle belongs to the monitor it overlaps most (ties: the earlier
  // monitor); nearest is the monitor at the smallest distance.
  OsMonitorHandle MonitorFromPoint(const Point& point, uint32_t flags) const;
  OsMonitorHandle MonitorFromRect(const Rect& rect, uint32_t flags) const;

 private:
  bool Validate(const OsMonitor& monitor, OsMonitorHandle ignore) const;
  void NotifyChanged(const std::vector<OsMonitor>& removed);

  std::vector<OsMonitor> monitors_;
  std::vector<Observer*> observers_;
  OsMonitorHandle next_handle_ = 1;
  int next_device_number_ = 1;
};

}  // namespace engine

#endif  // ENGINE_OS_OS_DISPLAY_CONFIGURATION_H_

// The monitor list and the desktop's monitor lookups.
#include "engine/os/os_display_configuration.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <utility>

#include "engine/base/logging.h"
#include "engine/os/os_window_messages.h"

namespace engine {
namespace {

// Keeps an in-memory list of monitors and answers which of them a point or a rectangle belongs to.
// Reset installs one default monitor and RemoveMonitor refuses the last one, so the list is not
// empty after construction; primary() and VirtualScreen() rely on that. Additions and updates pass
// Validate before anything is changed. Observers are told once the list is in its new state, with
// copies of the monitors that went away.
OsMonitor DefaultMonitor() {
  OsMonitor monitor;
  monitor.id = 1;
  monitor.bounds = Rect(0, 0, 1920, 1080);
  monitor.work_area = Rect(0, 0, 1920, 1040);
  monitor.primary = true;
  return monitor;
}

int64_t OverlapArea(const Rect& a, const Rect& b) {
  Rect overlap = a;
  overlap.Intersect(b);
  return overlap.size().Area64();
}

// Squared distance between a point and the nearest point of `rect`.
int64_t DistanceSquared(const Rect& rect, const Point& point) {
  // In 64 bits: the difference of two ints far apart does not fit an int.
  int64_t dx = 0;
  // An axis on which the point lies within the rectangle's span adds nothing. The right and bottom
  // edges are one past the last pixel, hence the 1 taken off: for a span of 0 to 1920, x = 1920 is
  // 1 away, not 0.
  int64_t dy = 0;
  if (point.x() < rect.x())
    dx = int64_t{rect.x()} - point.x();
  else if (point.x() >= rect.right())
    dx = int64_t{point.x()} - (int64_t{rect.right()} - 1);
  if (point.y() < rect.y())
    dy = int64_t{rect.y()} - point.y();
  else if (point.y() >= rect.bottom())
    dy = int64_t{point.y()} - (int64_t{rect.bottom()} - 1);
  // Left squared: the order of distances is the same, and no root or rounding is needed.
  return dx * dx + dy * dy;
}

// Distance between two rectangles (0 when they touch or overlap).
int64_t DistanceSquared(const Rect& a, const Rect& b) {
  // The gap along one axis. With a from 0 to 1920 and b starting at 2000 the second difference is
  // 80; when the spans overlap both differences are negative and the result is 0.
  int64_t dx =
      std::max<int64_t>(0, std::max<int64_t>(int64_t{a.x()} - b.right(),
                                             int64_t{b.x()} - a.right()));
  int64_t dy =
      std::max<int64_t>(0, std::max<int64_t>(int64_t{a.y()} - b.bottom(),
                                             int64_t{b.y()} - a.bottom()));
  return dx * dx + dy * dy;
}

}  // namespace

int OsMonitor::dpi() const {
  // Rounded rather than cut off, since a float scale can put the product just under a whole
  // number.
  return static_cast<int>(std::lround(kDefaultDpi * scale));
}

OsDisplayConfiguration::OsDisplayConfiguration() {
  Reset();
}

OsDisplayConfiguration::~OsDisplayConfiguration() = default;

void OsDisplayConfiguration::AddObserver(Observer* observer) {
  // The pointer is not owned and duplicates are not filtered: an observer added twice is called
  // twice, and one RemoveObserver call drops both entries.
  observers_.push_back(observer);
}

void OsDisplayConfiguration::RemoveObserver(Observer* observer) {
  std::erase(observers_, observer);
}

void OsDisplayConfiguration::Reset() {
  // Kept for the observers. It is empty when the constructor calls Reset, and no notice is sent
  // then.
  std::vector<OsMonitor> removed = std::move(monitors_);
  monitors_.clear();
  next_device_number_ = 1;
  OsMonitor monitor = DefaultMonitor();
  // Handles go on counting across resets, so one from before the reset does not match the new
  // monitor. Only the device numbers start again at 1.
  monitor.handle = next_handle_++;
  monitor.device_name =
      "\\\\.\\DISPLAY" + std::to_string(next_device_number_++);
  monitors_.push_back(monitor);
  if (!removed.empty())
    NotifyChanged(removed);
}

// `ignore` is the handle of a monitor to leave out of the comparison with the others.
// UpdateMonitor passes the monitor's own handle, as it would otherwise clash with its own id and
// bounds; AddMonitor passes 0, the value for no monitor.
bool OsDisplayConfiguration::Validate(const OsMonitor& monitor,
                                      OsMonitorHandle ignore) const {
  if (monitor.bounds.IsEmpty()) {
    LOG(ERROR) << "monitor bounds are empty";
    return false;
  }
  if (monitor.work_area.IsEmpty() ||
      !monitor.bounds.Contains(monitor.work_area)) {
    LOG(ERROR) << "monitor work area " << monitor.work_area.ToString()
               << " is empty or outside the bounds "
               << monitor.bounds.ToString();
    return false;
  }
  // The finite check is needed for NaN, which compares false against both limits and would pass
  // them. The limits 0.5 and 8 themselves are allowed.
  if (!std::isfinite(monitor.scale) || monitor.scale < 0.5f ||
      monitor.scale > 8.0f) {
    LOG(ERROR) << "monitor scale " << monitor.scale << " is outside 0.5-8";
    return false;
  }
  // The remainder alone is not enough: -90 and 360 also leave 0.
  if (monitor.rotation % 90 != 0 || monitor.rotation < 0 ||
      monitor.rotation >= 360) {
    LOG(ERROR) << "monitor rotation " << monitor.rotation
               << " is not 0, 90, 180 or 270";
    return false;
  }
  for (const OsMonitor& other : monitors_) {
    if (other.handle == ignore)
      continue;
    if (other.id == monitor.id) {
      LOG(ERROR) << "monitor id " << monitor.id << " is in use";
      return false;
    }
    if (other.bounds.Intersects(monitor.bounds)) {
      LOG(ERROR) << "monitor bounds " << monitor.bounds.ToString()
                 << " overlap another monitor";
      return false;
    }
  }
  return true;
}

OsMonitorHandle OsDisplayConfiguration::AddMonitor(const OsMonitor& monitor) {
  // Checked first, so a refused monitor uses up neither a handle nor a device number.
  if (!Validate(monitor, 0))
    return 0;
  OsMonitor added = monitor;
  added.handle = next_handle_++;
  added.device_name = "\\\\.\\DISPLAY" + std::to_string(next_device_number_++);
  if (added.primary) {
    // The newcomer takes over the role, so two monitors are never primary together.
    for (OsMonitor& other : monitors_)
      other.primary = false;
  }
  if (monitors_.empty())
    added.primary = true;
  monitors_.push_back(added);
  NotifyChanged({});
  return added.handle;
}

bool OsDisplayConfiguration::RemoveMonitor(OsMonitorHandle handle) {
  auto it = std::find_if(
      monitors_.begin(), monitors_.end(),
      [handle](const OsMonitor& monitor) { return monitor.handle == handle; });
  if (it == monitors_.end()) {
    LOG(ERROR) << "no monitor " << handle << " to remove";
    return false;
  }
  if (monitors_.size() == 1) {
    LOG(ERROR) << "the last monitor cannot be removed";
    return false;
  }
  // Copied before the erase, which invalidates `it`; the observers are given this copy.
  OsMonitor removed = *it;
  monitors_.erase(it);
  // The monitor now first in the list takes over the role. The size check above guarantees that
  // there is one.
  if (removed.primary)
    monitors_.front().primary = true;
  NotifyChanged({removed});
  return true;
}

bool OsDisplayConfiguration::UpdateMonitor(OsMonitorHandle handle,
                                           const Rect& work_area,
                                           float scale,
                                           int rotation) {
  auto it = std::find_if(
      monitors_.begin(), monitors_.end(),
      [handle](const OsMonitor& monitor) { return monitor.handle == handle; });
  if (it == monitors_.end()) {
    LOG(ERROR) << "no monitor " << handle << " to update";
    return false;
  }
  // Changed on a copy and stored only after Validate accepts it, so a refused update leaves the
  // monitor as it was. The id, bounds and primary flag cannot be changed this way.
  OsMonitor updated = *it;
  updated.work_area = work_area;
  updated.scale = scale;
  updated.rotation = rotation;
  if (!Validate(updated, handle))
    return false;
  *it = updated;
  NotifyChanged({});
  return true;
}

const OsMonitor& OsDisplayConfiguration::primary() const {
  for (const OsMonitor& monitor : monitors_) {
    if (monitor.primary)
      return monitor;
  }
  return monitors_.front();
}

const OsMonitor* OsDisplayConfiguration::Find(OsMonitorHandle handle) const {
  for (const OsMonitor& monitor : monitors_) {
    if (monitor.handle == handle)
      return &monitor;
  }
  return nullptr;
}

Rect OsDisplayConfiguration::VirtualScreen() const {
  // Starts from a real monitor rather than an empty rectangle. Bounds of 0 to 1920 and 1920 to
  // 3200 across, for example, give a screen 3200 wide.
  Rect screen = monitors_.front().bounds;
  for (const OsMonitor& monitor : monitors_)
    screen.Union(monitor.bounds);
  return screen;
}

OsMonitorHandle OsDisplayConfiguration::MonitorFromPoint(const Point& point,
                                                         uint32_t flags) const {
  // Validate refuses overlapping bounds, so at most one monitor holds the point and the order of
  // the list does not matter.
  for (const OsMonitor& monitor : monitors_) {
    if (monitor.bounds.Contains(point))
      return monitor.handle;
  }
  if (flags == MONITOR_DEFAULTTOPRIMARY)
    return primary().handle;
  if (flags != MONITOR_DEFAULTTONEAREST)
    return 0;
  OsMonitorHandle nearest = 0;
  int64_t best = std::numeric_limits<int64_t>::max();
  for (const OsMonitor& monitor : monitors_) {
    int64_t distance = DistanceSquared(monitor.bounds, point);
    // Strictly less, so of two monitors equally far away the earlier in the list wins.
    if (distance < best) {
      best = distance;
      nearest = monitor.handle;
    }
  }
  return nearest;
}

OsMonitorHandle OsDisplayConfiguration::MonitorFromRect(const Rect& rect,
                                                        uint32_t flags) const {
  OsMonitorHandle best_handle = 0;
  int64_t best_area = 0;
  for (const OsMonitor& monitor : monitors_) {
    int64_t area = OverlapArea(monitor.bounds, rect);
    // The largest overlap wins, the earlier monitor on a tie. A rectangle 300 by 100 at x = 1800,
    // over monitors that meet at 1920, covers 12000 on the left and 18000 on the right, so the
    // right one is chosen.
    if (area > best_area) {
      best_area = area;
      best_handle = monitor.handle;
    }
  }
  if (best_handle)
    return best_handle;
  // An empty rectangle still has a place: look it up as its origin.
  if (rect.IsEmpty()) {
    // Flags of 0 accept only a monitor that contains the origin; otherwise the caller's own flags
    // decide below.
    OsMonitorHandle at_origin = MonitorFromPoint(rect.origin(), 0);
    if (at_origin)
      return at_origin;
  }
  if (flags == MONITOR_DEFAULTTOPRIMARY)
    return primary().handle;
  if (flags != MONITOR_DEFAULTTONEAREST)
    return 0;
  int64_t best = std::numeric_limits<int64_t>::max();
  for (const OsMonitor& monitor : monitors_) {
    int64_t distance = DistanceSquared(monitor.bounds, rect);
    if (distance < best) {
      best = distance;
      best_handle = monitor.handle;
    }
  }
  return best_handle;
}

void OsDisplayConfiguration::NotifyChanged(
    const std::vector<OsMonitor>& removed) {
  // Copied: an observer may remove itself.
  std::vector<Observer*> observers = observers_;
  // An observer added during this loop is not in the copy and hears only of the next change.
  for (Observer* observer : observers)
    observer->OnDisplaysChanged(removed);
}

}  // namespace engine

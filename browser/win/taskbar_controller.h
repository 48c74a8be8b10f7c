// TaskbarController: the taskbar integration of one top-level window: the
// thumbnail toolbar (up to seven buttons under the window's preview, each
// running a callback when clicked), the progress drawn over the taskbar
// button and the overlay icon. Calls go to the window table's taskbar.
#ifndef BROWSER_WIN_TASKBAR_CONTROLLER_H_
#define BROWSER_WIN_TASKBAR_CONTROLLER_H_

#include <map>
#include <string>
#include <vector>

#include "engine/base/callback.h"
#include "engine/geometry/rect.h"
#include "engine/image/engine_image.h"
#include "engine/os/os_window_messages.h"

namespace vornelle {

struct ThumbnailToolbarButton {
  ThumbnailToolbarButton();
  ThumbnailToolbarButton(const ThumbnailToolbarButton&);
  ThumbnailToolbarButton& operator=(const ThumbnailToolbarButton&);
  ~ThumbnailToolbarButton();

  std::string tooltip;
  engine::EngineImage icon;
  // "enabled", "disabled", "dismissonclick", "nobackground", "hidden",
  // "noninteractive".
  std::vector<std::string> flags;
  engine::RepeatingClosure click;
};

// Progress modes of SetTaskbarProgress.
enum class TaskbarProgressMode : int {
  kNone = 0,
  kIndeterminate = 1,
  kError = 2,
  kPaused = 3,
  kNormal = 4,
};

// Owned by a native window or by the application lifecycle; UI thread.
// Every call answers false when there is no window table or its taskbar
// refuses, and logs nothing.
class TaskbarController {
 public:
  // The first thumbnail button's id; the others follow.
  static constexpr int kFirstButtonId = 40001;

  TaskbarController();
  TaskbarController(const TaskbarController&) = delete;
  TaskbarController& operator=(const TaskbarController&) = delete;
  virtual ~TaskbarController();

  // Shows `buttons` (at most seven) on `window`'s thumbnail toolbar. False
  // for more than seven or an unknown flag word (then the clicks of the
  // buttons still shown do nothing).
  bool ApplyThumbnailToolbar(
      engine::OsWindowHandle window,
      const std::vector<ThumbnailToolbarButton>& buttons);
  // The shell made the window's taskbar button anew: adds the buttons again.
  void ReaddThumbnailToolbar(engine::OsWindowHandle window);
  // Runs the click of the button with `id`; false when no button has it.
  bool RunThumbnailButtonClick(int id);
  // Above 1 (or indeterminate mode): indeterminate; negative (or no-progress
  // mode): no progress; else the mode's bar at progress x 100.
  bool SetTaskbarProgress(engine::OsWindowHandle window,
                          double progress,
                          TaskbarProgressMode mode);
  // An image with pixels becomes a 16 x 16 overlay (scaled to 16 wide and
  // centred vertically); an empty image removes the overlay.
  bool SetTaskbarOverlayIcon(engine::OsWindowHandle window,
                             const engine::EngineImage& image,
                             const std::string& description);
  // The part of the window (client pixels) its preview shows; an empty
  // rectangle shows the whole window.
  bool SetThumbnailClip(engine::OsWindowHandle window,
                        const engine::Rect& clip);
  bool SetThumbnailTooltip(engine::OsWindowHandle window,
                           const std::string& tooltip);
  // The window's application id and relaunch properties (empty texts
  // clear them).
  bool SetAppDetails(engine::OsWindowHandle window,
                     const std::string& app_id,
                     const std::string& icon_path,
                     int icon_index,
                     const std::string& relaunch_command,
                     const std::string& relaunch_display_name);
  // Drops every click callback (their owner is going); the buttons stay
  // shown and do nothing.
  void ForgetClickCallbacks();

 private:
  bool EnsureTaskbar();

  std::map<int, engine::RepeatingClosure> click_callbacks_;
  std::vector<ThumbnailToolbarButton> buttons_;
  bool taskbar_ready_ = false;
  bool buttons_added_ = false;
};

}  // namespace vornelle

#endif  // BROWSER_WIN_TASKBAR_CONTROLLER_H_

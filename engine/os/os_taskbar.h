// OsTaskbar: the shell's taskbar as the desktop keeps it for each top-level
// window: the thumbnail toolbar's buttons, the progress shown over the
// button, the overlay icon, the preview's tooltip and clip rectangle. Calls
// answer as the shell's taskbar object does (kOsResultOk or an error), and
// tests read the records back.
#ifndef ENGINE_OS_OS_TASKBAR_H_
#define ENGINE_OS_OS_TASKBAR_H_

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/geometry/rect.h"
#include "engine/os/os_window_messages.h"

namespace engine {

class OsWindowTable;

// clang-format off
// Thumbnail-button masks and flags, and progress states: the desktop's
// numbers.
inline constexpr uint32_t THB_BITMAP = 0x1;
inline constexpr uint32_t THB_ICON = 0x2;
inline constexpr uint32_t THB_TOOLTIP = 0x4;
inline constexpr uint32_t THB_FLAGS = 0x8;
inline constexpr uint32_t THBF_ENABLED = 0x0;
inline constexpr uint32_t THBF_DISABLED = 0x1;
inline constexpr uint32_t THBF_DISMISSONCLICK = 0x2;
inline constexpr uint32_t THBF_NOBACKGROUND = 0x4;
inline constexpr uint32_t THBF_HIDDEN = 0x8;
inline constexpr uint32_t THBF_NONINTERACTIVE = 0x10;
inline constexpr uint16_t THBN_CLICKED = 0x1800;
inline constexpr int TBPF_NOPROGRESS = 0x0;
inline constexpr int TBPF_INDETERMINATE = 0x1;
inline constexpr int TBPF_NORMAL = 0x2;
inline constexpr int TBPF_ERROR = 0x4;
inline constexpr int TBPF_PAUSED = 0x8;
// clang-format on

// The characters of a thumbnail button's tip field, its terminator included.
inline constexpr size_t kThumbButtonTipLength = 260;
// The most buttons a thumbnail toolbar has.
inline constexpr size_t kMaxThumbButtons = 7;

// An icon as the shell holds it: 32-bit ARGB pixels, row by row.
struct OsIcon {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;
  friend bool operator==(const OsIcon&, const OsIcon&) = default;
};

struct OsThumbButton {
  uint32_t mask = 0;
  uint32_t id = 0;
  std::optional<OsIcon> icon;  // with THB_ICON
  // At most kThumbButtonTipLength - 1 characters (with THB_TOOLTIP).
  std::u16string tip;
  uint32_t flags = 0;  // with THB_FLAGS
  friend bool operator==(const OsThumbButton&, const OsThumbButton&) = default;
};

// What the taskbar keeps of one window.
struct OsTaskbarRecord {
  // In the order they were added; empty until ThumbBarAddButtons.
  std::vector<OsThumbButton> buttons;
  int add_calls = 0;
  int update_calls = 0;
  int progress_state = TBPF_NOPROGRESS;
  uint64_t progress_completed = 0;
  uint64_t progress_total = 0;
  std::optional<OsIcon> overlay_icon;
  std::u16string overlay_description;
  std::u16string thumbnail_tooltip;
  std::optional<Rect> thumbnail_clip;
  // The window's shell properties: the application id it is grouped by,
  // and how the shell relaunches it (command, display name, icon).
  std::u16string app_id;
  std::u16string relaunch_command;
  std::u16string relaunch_display_name;
  std::u16string relaunch_icon;  // "<path>,<index>", empty for none
};

// Owned by OsWindowTable (OsWindowTable::taskbar()); UI thread.
class OsTaskbar {
 public:
  explicit OsTaskbar(OsWindowTable* table);
  OsTaskbar(const OsTaskbar&) = delete;
  OsTaskbar& operator=(const OsTaskbar&) = delete;
  ~OsTaskbar();

  // The shell object's start-up; fails while the shell is not running.
  int32_t HrInit();
  void set_shell_running(bool running) { shell_running_ = running; }

  // kOsResultInvalidHandle for no such top-level window. Adding fails with
  // kOsResultFail when the window already has buttons, or with
  // kOsResultInvalidArgument for more than kMaxThumbButtons; updating
  // fails for ids the window does not have.
  int32_t ThumbBarAddButtons(OsWindowHandle window,
                             const std::vector<OsThumbButton>& buttons);
  int32_t ThumbBarUpdateButtons(OsWindowHandle window,
                                const std::vector<OsThumbButton>& buttons);
  // kOsResultInvalidArgument for a state that is not one of TBPF_*.
  int32_t SetProgressState(OsWindowHandle window, int state);
  // kOsResultInvalidArgument when completed exceeds total.
  int32_t SetProgressValue(OsWindowHandle window,
                           uint64_t completed,
                           uint64_t total);
  // No icon removes the overlay.
  int32_t SetOverlayIcon(OsWindowHandle window,
                         std::optional<OsIcon> icon,
                         std::u16string_view description);
  int32_t SetThumbnailTooltip(OsWindowHandle window, std::u16string_view tip);
  // No rectangle shows the whole window.
  int32_t SetThumbnailClip(OsWindowHandle window, std::optional<Rect> clip);
  // The window's application id and relaunch properties; empty texts clear
  // them. The icon is "<path>,<index>" (nothing for an empty path).
  int32_t SetWindowAppDetails(OsWindowHandle window,
                              std::u16string_view app_id,
                              std::u16string_view icon_path,
                              int icon_index,
                              std::u16string_view relaunch_command,
                              std::u16string_view relaunch_display_name);

  // The record of `window` (an empty one when it has none).
  OsTaskbarRecord RecordOf(OsWindowHandle window) const;
  void ForgetWindow(OsWindowHandle window);
  // The shell restarted: every window's buttons are gone.
  void ForgetButtons();

 private:
  OsTaskbarRecord* Find(OsWindowHandle window);

  OsWindowTable* const table_;
  bool shell_running_ = true;
  std::map<OsWindowHandle, OsTaskbarRecord> records_;
};

}  // namespace engine

#endif  // ENGINE_OS_OS_TASKBAR_H_

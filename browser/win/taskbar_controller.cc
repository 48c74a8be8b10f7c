// A window's thumbnail toolbar, progress and overlay icon on the taskbar.
#include "browser/win/taskbar_controller.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "engine/base/utf_string_conversions.h"
#include "engine/image/bitmap.h"
#include "engine/image/bitmap_resizer.h"
#include "engine/os/os_dwm_attributes.h"
#include "engine/os/os_taskbar.h"
#include "engine/os/os_window_table.h"

namespace vornelle {

namespace {

constexpr int kOverlaySize = 16;

// Matches one flag word exactly, case included. An unknown word yields nullopt rather than 0, so
// it can't be mistaken for a flag with no bits set.
std::optional<uint32_t> FlagFromWord(const std::string& word) {
  if (word == "enabled")
    return engine::THBF_ENABLED;
  if (word == "disabled")
    return engine::THBF_DISABLED;
  if (word == "dismissonclick")
    return engine::THBF_DISMISSONCLICK;
  if (word == "nobackground")
    return engine::THBF_NOBACKGROUND;
  if (word == "hidden")
    return engine::THBF_HIDDEN;
  if (word == "noninteractive")
    return engine::THBF_NONINTERACTIVE;
  return std::nullopt;
}

// The pixels of `bitmap` as unpremultiplied ARGB, row by row.
engine::OsIcon IconFromBitmap(const engine::Bitmap& bitmap) {
  engine::OsIcon icon;
  icon.width = bitmap.width();
  icon.height = bitmap.height();
  // Widening first keeps the product out of int. Pixel (x, y) lands at index y * width + x, which
  // OverlayIconFromBitmap relies on when it copies rows.
  icon.pixels.reserve(static_cast<size_t>(icon.width) * icon.height);
  for (int y = 0; y < icon.height; ++y) {
    for (int x = 0; x < icon.width; ++x)
      icon.pixels.push_back(bitmap.GetColor(x, y));
  }
  return icon;
}

// `bitmap` scaled to 16 wide (the height following) on a transparent
// 16 x 16 icon, centred vertically; nullopt when it cannot be scaled.
std::optional<engine::OsIcon> OverlayIconFromBitmap(
    const engine::Bitmap& bitmap) {
  // Worked in double so that height * 16 can't overflow an int; max(1, width) avoids a division by
  // zero. A 32 x 16 bitmap gives 16 * 16 / 32 = 8 rows.
  const double scaled = std::round(static_cast<double>(bitmap.height()) *
                                   kOverlaySize / std::max(1, bitmap.width()));
  // A very flat bitmap would round to no rows: 100 x 1 gives 0.16, which becomes 0 and is raised
  // to 1. The upper bound keeps the cast to int in range.
  const int height = static_cast<int>(std::clamp(
      scaled, 1.0, static_cast<double>(std::numeric_limits<int>::max())));
  std::optional<engine::Bitmap> resized = engine::BitmapResizer::Resize(
      bitmap, kOverlaySize, height, engine::ResizeMethod::kBilinear);
  if (!resized)
    return std::nullopt;
  const engine::OsIcon source = IconFromBitmap(*resized);
  engine::OsIcon icon;
  icon.width = kOverlaySize;
  icon.height = kOverlaySize;
  icon.pixels.assign(kOverlaySize * kOverlaySize, 0);
  // Negative when the scaled bitmap is taller than the icon. 8 rows give 4; 48 rows give -16, so
  // source rows 16 to 31 land in the icon and the loop drops the others.
  const int offset =
      static_cast<int>(std::round((kOverlaySize - source.height) / 2.0));
  for (int y = 0; y < source.height; ++y) {
    const int target_y = y + offset;
    if (target_y < 0 || target_y >= kOverlaySize)
      continue;
    for (int x = 0; x < kOverlaySize; ++x) {
      icon.pixels[target_y * kOverlaySize + x] =
          source.pixels[static_cast<size_t>(y) * kOverlaySize + x];
    }
  }
  return icon;
}

}  // namespace

ThumbnailToolbarButton::ThumbnailToolbarButton() = default;
ThumbnailToolbarButton::ThumbnailToolbarButton(const ThumbnailToolbarButton&) =
    default;
ThumbnailToolbarButton& ThumbnailToolbarButton::operator=(
    const ThumbnailToolbarButton&) = default;
ThumbnailToolbarButton::~ThumbnailToolbarButton() = default;

TaskbarController::TaskbarController() = default;
TaskbarController::~TaskbarController() = default;

// Success is remembered, while a failed HrInit is tried again at the next call. Once this returned
// true, the caller may use OsWindowTable::Get() without a null check.
bool TaskbarController::EnsureTaskbar() {
  engine::OsWindowTable* table = engine::OsWindowTable::Get();
  if (!table)
    return false;
  if (!taskbar_ready_)
    taskbar_ready_ = table->taskbar().HrInit() == engine::kOsResultOk;
  return taskbar_ready_;
}

bool TaskbarController::ApplyThumbnailToolbar(
    engine::OsWindowHandle window,
    const std::vector<ThumbnailToolbarButton>& buttons) {
  // Checked before anything is changed, so a list that is too long, or a taskbar that isn't ready,
  // leaves the shown buttons and their callbacks as they were.
  if (buttons.size() > engine::kMaxThumbButtons || !EnsureTaskbar())
    return false;
  click_callbacks_.clear();
  // Every slot is sent each time, unused ones hidden, because Windows lets thumbnail buttons be
  // added only once and then just updated. The list can thus grow from two buttons to five later.
  std::vector<engine::OsThumbButton> entries(engine::kMaxThumbButtons);
  for (size_t i = 0; i < entries.size(); ++i) {
    engine::OsThumbButton& entry = entries[i];
    entry.id = kFirstButtonId + static_cast<int>(i);
    entry.mask = engine::THB_FLAGS;
    if (i >= buttons.size()) {
      entry.flags = engine::THBF_HIDDEN;
      continue;
    }
    const ThumbnailToolbarButton& button = buttons[i];
    for (const std::string& word : button.flags) {
      std::optional<uint32_t> flag = FlagFromWord(word);
      if (!flag)
        return false;
      entry.flags |= *flag;
    }
    if (!button.icon.IsEmpty()) {
      entry.icon = IconFromBitmap(button.icon.AsBitmap());
      entry.mask |= engine::THB_ICON;
    }
    if (!button.tooltip.empty()) {
      entry.tip = engine::UTF8ToUTF16(button.tooltip);
      // The length is counted in UTF-16 units after conversion; one unit is left for the
      // terminating null.
      if (entry.tip.size() >= engine::kThumbButtonTipLength)
        entry.tip.resize(engine::kThumbButtonTipLength - 1);
      entry.mask |= engine::THB_TOOLTIP;
    }
    click_callbacks_[entry.id] = button.click;
  }
  engine::OsTaskbar& taskbar = engine::OsWindowTable::Get()->taskbar();
  const int32_t result = buttons_added_
                             ? taskbar.ThumbBarUpdateButtons(window, entries)
                             : taskbar.ThumbBarAddButtons(window, entries);
  buttons_added_ = true;
  // ReaddThumbnailToolbar passes buttons_ itself, so the copy is skipped there. The stored list is
  // what a later re-add is built from.
  if (&buttons != &buttons_)
    buttons_ = buttons;
  return result == engine::kOsResultOk;
}

void TaskbarController::ReaddThumbnailToolbar(engine::OsWindowHandle window) {
  if (!buttons_added_)
    return;
  // Cleared first so that ApplyThumbnailToolbar takes the add path: the new taskbar button has no
  // thumbnail buttons to update.
  buttons_added_ = false;
  ApplyThumbnailToolbar(window, buttons_);
}

bool TaskbarController::RunThumbnailButtonClick(int id) {
  auto it = click_callbacks_.find(id);
  if (it == click_callbacks_.end())
    return false;
  // A copy: the click may replace the buttons while it runs.
  engine::RepeatingClosure click = it->second;
  // The closure is null for a button given without a click or re-added after ForgetClickCallbacks;
  // its id is still known, so the answer stays true.
  if (click)
    click.Run();
  return true;
}

bool TaskbarController::SetTaskbarProgress(engine::OsWindowHandle window,
                                           double progress,
                                           TaskbarProgressMode mode) {
  if (!EnsureTaskbar())
    return false;
  engine::OsTaskbar& taskbar = engine::OsWindowTable::Get()->taskbar();
  // Tested before the no-progress case, so a value above 1 shows as indeterminate even with kNone.
  if (progress > 1.0 || mode == TaskbarProgressMode::kIndeterminate) {
    return taskbar.SetProgressState(window, engine::TBPF_INDETERMINATE) ==
           engine::kOsResultOk;
  }
  // NaN counts as no progress.
  if (!(progress >= 0) || mode == TaskbarProgressMode::kNone) {
    return taskbar.SetProgressState(window, engine::TBPF_NOPROGRESS) ==
           engine::kOsResultOk;
  }
  int state = engine::TBPF_NORMAL;
  if (mode == TaskbarProgressMode::kError)
    state = engine::TBPF_ERROR;
  else if (mode == TaskbarProgressMode::kPaused)
    state = engine::TBPF_PAUSED;
  if (taskbar.SetProgressState(window, state) != engine::kOsResultOk)
    return false;
  // The fraction is cut, not rounded: 0.5 gives 50 of 100 and 0.999 gives 99. The checks above
  // leave progress between 0 and 1, so the unsigned cast gets no negative value or NaN.
  return taskbar.SetProgressValue(window, static_cast<uint64_t>(progress * 100),
                                  100) == engine::kOsResultOk;
}

bool TaskbarController::SetTaskbarOverlayIcon(engine::OsWindowHandle window,
                                              const engine::EngineImage& image,
                                              const std::string& description) {
  if (!EnsureTaskbar())
    return false;
  std::optional<engine::OsIcon> icon;
  const engine::Bitmap bitmap = image.AsBitmap();
  // An image without pixels leaves `icon` empty, which removes the overlay. A failed scaling
  // returns instead, because going on with an empty icon would remove the overlay already shown.
  if (!bitmap.IsNull()) {
    icon = OverlayIconFromBitmap(bitmap);
    if (!icon)
      return false;
  }
  return engine::OsWindowTable::Get()->taskbar().SetOverlayIcon(
             window, std::move(icon), engine::UTF8ToUTF16(description)) ==
         engine::kOsResultOk;
}

bool TaskbarController::SetThumbnailClip(engine::OsWindowHandle window,
                                         const engine::Rect& clip) {
  if (!EnsureTaskbar())
    return false;
  std::optional<engine::Rect> area;
  if (!clip.IsEmpty())
    area = clip;
  return engine::OsWindowTable::Get()->taskbar().SetThumbnailClip(
             window, area) == engine::kOsResultOk;
}

bool TaskbarController::SetThumbnailTooltip(engine::OsWindowHandle window,
                                            const std::string& tooltip) {
  if (!EnsureTaskbar())
    return false;
  return engine::OsWindowTable::Get()->taskbar().SetThumbnailTooltip(
             window, engine::UTF8ToUTF16(tooltip)) == engine::kOsResultOk;
}

bool TaskbarController::SetAppDetails(
    engine::OsWindowHandle window,
    const std::string& app_id,
    const std::string& icon_path,
    int icon_index,
    const std::string& relaunch_command,
    const std::string& relaunch_display_name) {
  // Asks only for the table, not EnsureTaskbar, so a failed HrInit doesn't stop the call here.
  engine::OsWindowTable* table = engine::OsWindowTable::Get();
  if (!table)
    return false;
  return table->taskbar().SetWindowAppDetails(
             window, engine::UTF8ToUTF16(app_id),
             engine::UTF8ToUTF16(icon_path), icon_index,
             engine::UTF8ToUTF16(relaunch_command),
             engine::UTF8ToUTF16(relaunch_display_name)) == engine::kOsResultOk;
}

void TaskbarController::ForgetClickCallbacks() {
  // Both copies have to go: the map serves clicks now, and buttons_ would fill it again at the
  // next ReaddThumbnailToolbar.
  click_callbacks_.clear();
  for (ThumbnailToolbarButton& button : buttons_)
    button.click.Reset();
}

}  // namespace vornelle

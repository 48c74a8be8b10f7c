// The taskbar's records of each window.
#include "engine/os/os_taskbar.h"

#include <string>

#include "engine/os/os_dwm_attributes.h"
#include "engine/os/os_window_table.h"

namespace engine {

// Keeps one record per top-level window of what a program has asked the taskbar to show, and
// answers each request with a result code. The setters first go through Find, which checks the
// window against the table and makes its record on first use, so the table must outlive these
// calls. Requests that check their arguments do so before changing the record's contents. RecordOf
// hands out a copy, and the two Forget methods drop a window's whole record or just the buttons of
// all windows.
OsTaskbar::OsTaskbar(OsWindowTable* table) : table_(table) {}

OsTaskbar::~OsTaskbar() = default;

int32_t OsTaskbar::HrInit() {
  return shell_running_ ? kOsResultOk : kOsResultFail;
}

OsTaskbarRecord* OsTaskbar::Find(OsWindowHandle window) {
  // Unknown windows and windows with a parent get no record; callers turn the null into
  // kOsResultInvalidHandle.
  if (!table_->IsWindow(window) || table_->GetParent(window) != 0)
    return nullptr;
  // Indexing creates a default record when there is none, so a request refused later can still
  // leave an empty one, which RecordOf reports just like a missing one.
  return &records_[window];
}

int32_t OsTaskbar::ThumbBarAddButtons(
    OsWindowHandle window,
    const std::vector<OsThumbButton>& buttons) {
  OsTaskbarRecord* record = Find(window);
  if (!record)
    return kOsResultInvalidHandle;
  if (buttons.size() > kMaxThumbButtons)
    return kOsResultInvalidArgument;
  // Buttons can be added once; after that they can only be updated until ForgetButtons or
  // ForgetWindow clears them. Adding an empty list succeeds and leaves this open.
  if (!record->buttons.empty())
    return kOsResultFail;
  record->buttons = buttons;
  for (OsThumbButton& button : record->buttons) {
    // Stored tips are at most kThumbButtonTipLength - 1 units long; a tip of exactly the limit
    // loses its last unit.
    if (button.tip.size() >= kThumbButtonTipLength)
      button.tip.resize(kThumbButtonTipLength - 1);
  }
  ++record->add_calls;
  return kOsResultOk;
}

int32_t OsTaskbar::ThumbBarUpdateButtons(
    OsWindowHandle window,
    const std::vector<OsThumbButton>& buttons) {
  OsTaskbarRecord* record = Find(window);
  if (!record)
    return kOsResultInvalidHandle;
  // All ids are checked before anything is changed, so one unknown id leaves every button as it
  // was.
  for (const OsThumbButton& button : buttons) {
    bool known = false;
    for (const OsThumbButton& existing : record->buttons)
      known |= existing.id == button.id;
    if (!known)
      return kOsResultInvalidArgument;
  }
  for (const OsThumbButton& button : buttons) {
    for (OsThumbButton& existing : record->buttons) {
      if (existing.id != button.id)
        continue;
      // The whole button is replaced in its place, so the caller must supply every member, not
      // just the changed ones. If an id occurs twice in the request, the later entry wins.
      existing = button;
      if (existing.tip.size() >= kThumbButtonTipLength)
        existing.tip.resize(kThumbButtonTipLength - 1);
    }
  }
  ++record->update_calls;
  return kOsResultOk;
}

int32_t OsTaskbar::SetProgressState(OsWindowHandle window, int state) {
  OsTaskbarRecord* record = Find(window);
  if (!record)
    return kOsResultInvalidHandle;
  // The state must equal one of these values; anything else is refused and the old state stays.
  switch (state) {
    case TBPF_NOPROGRESS:
    case TBPF_INDETERMINATE:
    case TBPF_NORMAL:
    case TBPF_ERROR:
    case TBPF_PAUSED:
      record->progress_state = state;
      return kOsResultOk;
    default:
      return kOsResultInvalidArgument;
  }
}

int32_t OsTaskbar::SetProgressValue(OsWindowHandle window,
                                    uint64_t completed,
                                    uint64_t total) {
  OsTaskbarRecord* record = Find(window);
  if (!record)
    return kOsResultInvalidHandle;
  // Equal values are accepted, 0 of 0 included; 5 of 4 is refused.
  if (completed > total)
    return kOsResultInvalidArgument;
  record->progress_completed = completed;
  record->progress_total = total;
  // A value shows the normal bar unless a state that keeps a bar is set.
  if (record->progress_state == TBPF_NOPROGRESS ||
      record->progress_state == TBPF_INDETERMINATE) {
    // Error and paused states survive new values. After TBPF_NOPROGRESS, however, a further value
    // brings the bar back, so a caller hiding the bar must set that state last.
    record->progress_state = TBPF_NORMAL;
  }
  return kOsResultOk;
}

int32_t OsTaskbar::SetOverlayIcon(OsWindowHandle window,
                                  std::optional<OsIcon> icon,
                                  std::u16string_view description) {
  OsTaskbarRecord* record = Find(window);
  if (!record)
    return kOsResultInvalidHandle;
  // No icon is valid and removes the overlay. The signs are tested first because a negative size
  // would turn huge in the casts; a 16 by 16 icon must bring exactly 256 pixels.
  if (icon && (icon->width <= 0 || icon->height <= 0 ||
               icon->pixels.size() != static_cast<size_t>(icon->width) *
                                          static_cast<size_t>(icon->height))) {
    return kOsResultInvalidArgument;
  }
  record->overlay_icon = std::move(icon);
  record->overlay_description = std::u16string(description);
  return kOsResultOk;
}

int32_t OsTaskbar::SetThumbnailTooltip(OsWindowHandle window,
                                       std::u16string_view tip) {
  OsTaskbarRecord* record = Find(window);
  if (!record)
    return kOsResultInvalidHandle;
  record->thumbnail_tooltip = std::u16string(tip);
  return kOsResultOk;
}

int32_t OsTaskbar::SetThumbnailClip(OsWindowHandle window,
                                    std::optional<Rect> clip) {
  OsTaskbarRecord* record = Find(window);
  if (!record)
    return kOsResultInvalidHandle;
  record->thumbnail_clip = clip;
  return kOsResultOk;
}

int32_t OsTaskbar::SetWindowAppDetails(
    OsWindowHandle window,
    std::u16string_view app_id,
    std::u16string_view icon_path,
    int icon_index,
    std::u16string_view relaunch_command,
    std::u16string_view relaunch_display_name) {
  OsTaskbarRecord* record = Find(window);
  if (!record)
    return kOsResultInvalidHandle;
  // Each call replaces all the details, so an empty argument erases what was stored before.
  record->app_id = std::u16string(app_id);
  record->relaunch_command = std::u16string(relaunch_command);
  record->relaunch_display_name = std::u16string(relaunch_display_name);
  record->relaunch_icon.clear();
  if (!icon_path.empty()) {
    // Builds "path,index": "a.ico" with -3 gives "a.ico,-3". With an empty path the index is
    // ignored and the icon stays cleared.
    record->relaunch_icon = std::u16string(icon_path) + u",";
    for (char c : std::to_string(icon_index))
      record->relaunch_icon.push_back(static_cast<char16_t>(c));
  }
  return kOsResultOk;
}

OsTaskbarRecord OsTaskbar::RecordOf(OsWindowHandle window) const {
  // Looks up with find, so asking about a window never creates a record.
  auto it = records_.find(window);
  return it == records_.end() ? OsTaskbarRecord() : it->second;
}

void OsTaskbar::ForgetWindow(OsWindowHandle window) {
  // Doesn't consult the table, so it also works once the window is gone; an unknown handle does
  // nothing.
  records_.erase(window);
}

void OsTaskbar::ForgetButtons() {
  // Progress, overlay, tooltip and call counts are kept; with the lists empty, ThumbBarAddButtons
  // is accepted again.
  for (auto& [window, record] : records_)
    record.buttons.clear();
}

}  // namespace engine

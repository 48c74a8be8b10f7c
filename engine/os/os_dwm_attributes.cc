// Window attributes checked as the desktop window manager checks them.
#include "engine/os/os_dwm_attributes.h"

#include <cstring>

#include "engine/base/logging.h"
#include "engine/os/os_system_info.h"
#include "engine/os/os_window_table.h"

namespace engine {
namespace {

// Stores 4-byte window attributes and frame margins in maps keyed by window handle, and answers
// reads from what was stored, from a default, or from the window's live geometry. Calls that name
// a window check the handle first; attribute calls then check the arguments, and only after that
// ask the failure injector, so a call rejected earlier doesn't use up an injected failure. Two
// small tables decide which attributes exist, which are writable and what an unset one reads as.
// The window table supplies rectangles, metrics, styles and the version level.
enum class Access { kUnknown, kReadWrite, kReadOnly };

Access AccessOf(uint32_t attribute) {
  switch (attribute) {
    case DWMWA_NCRENDERING_ENABLED:
    case DWMWA_CAPTION_BUTTON_BOUNDS:
    case DWMWA_EXTENDED_FRAME_BOUNDS:
    case DWMWA_CLOAKED:
    case DWMWA_VISIBLE_FRAME_BORDER_THICKNESS:
      return Access::kReadOnly;
    case DWMWA_NCRENDERING_POLICY:
    case DWMWA_TRANSITIONS_FORCEDISABLED:
    case DWMWA_ALLOW_NCPAINT:
    case DWMWA_NONCLIENT_RTL_LAYOUT:
    case DWMWA_FORCE_ICONIC_REPRESENTATION:
    case DWMWA_FLIP3D_POLICY:
    case DWMWA_HAS_ICONIC_BITMAP:
    case DWMWA_DISALLOW_PEEK:
    case DWMWA_EXCLUDED_FROM_PEEK:
    case DWMWA_CLOAK:
    case DWMWA_FREEZE_REPRESENTATION:
    case DWMWA_PASSIVE_UPDATE_MODE:
    case DWMWA_USE_HOSTBACKDROPBRUSH:
    case DWMWA_USE_IMMERSIVE_DARK_MODE:
    case DWMWA_WINDOW_CORNER_PREFERENCE:
    case DWMWA_BORDER_COLOR:
    case DWMWA_CAPTION_COLOR:
    case DWMWA_TEXT_COLOR:
    case DWMWA_SYSTEMBACKDROP_TYPE:
      return Access::kReadWrite;
  }
  // Numbers in the gaps, such as 18 or 21, end here and are refused for reading as well as
  // writing.
  return Access::kUnknown;
}

// Read-only attributes are never stored, so for those read as 4 bytes this is the whole answer,
// except DWMWA_CLOAKED, which the caller derives.
uint32_t DefaultOf(uint32_t attribute) {
  switch (attribute) {
    case DWMWA_NCRENDERING_ENABLED:
      return 1;
    case DWMWA_BORDER_COLOR:
    case DWMWA_CAPTION_COLOR:
    case DWMWA_TEXT_COLOR:
      return DWMWA_COLOR_DEFAULT;
    case DWMWA_VISIBLE_FRAME_BORDER_THICKNESS:
      return 1;
  }
  return 0;
}

// Relies on the numbering: everything from 33 up belongs to the newer version level, so 20 (dark
// mode) passes on older ones.
bool NeedsVersion11(uint32_t attribute) {
  return attribute >= DWMWA_WINDOW_CORNER_PREFERENCE;
}

}  // namespace

OsDwmAttributes::OsDwmAttributes(OsWindowTable* table) : table_(table) {}

OsDwmAttributes::~OsDwmAttributes() = default;

int32_t OsDwmAttributes::SetWindowAttribute(OsWindowHandle window,
                                            uint32_t attribute,
                                            const void* data,
                                            uint32_t size) {
  if (!table_->IsWindow(window))
    return kOsResultInvalidHandle;
  if (AccessOf(attribute) != Access::kReadWrite || !data || size != 4 ||
      (NeedsVersion11(attribute) &&
       table_->system_info().version_level() < kOsVersion11)) {
    LOG(WARNING) << "window attribute " << attribute << " (" << size
                 << " bytes) cannot be set";
    return kOsResultInvalidArgument;
  }
  if (table_->failures().ShouldFail(OsFailingCall::kDwmSetAttribute))
    return kOsResultFail;
  uint32_t value = 0;
  // Copied bytewise because the caller's pointer carries no type or alignment guarantee.
  std::memcpy(&value, data, sizeof(value));
  attributes_[window][attribute] = value;
  return kOsResultOk;
}

int32_t OsDwmAttributes::GetWindowAttribute(OsWindowHandle window,
                                            uint32_t attribute,
                                            void* data,
                                            uint32_t size) const {
  if (!table_->IsWindow(window))
    return kOsResultInvalidHandle;
  if (AccessOf(attribute) == Access::kUnknown || !data ||
      (NeedsVersion11(attribute) &&
       table_->system_info().version_level() < kOsVersion11))
    return kOsResultInvalidArgument;
  if (table_->failures().ShouldFail(OsFailingCall::kDwmGetAttribute))
    return kOsResultFail;
  // The two rectangle attributes are computed on each call, so they follow the window as it moves
  // or resizes.
  if (attribute == DWMWA_EXTENDED_FRAME_BOUNDS ||
      attribute == DWMWA_CAPTION_BUTTON_BOUNDS) {
    if (size != sizeof(OsRect))
      return kOsResultInvalidArgument;
    Rect bounds = table_->GetWindowRect(window);
    OsRect rect;
    if (attribute == DWMWA_EXTENDED_FRAME_BOUNDS) {
      // The visible frame: the window less its invisible resize borders.
      int inset = (table_->GetStyle(window) & WS_THICKFRAME)
                      ? table_->GetSystemMetric(SM_CXSIZEFRAME) +
                            table_->GetSystemMetric(SM_CXPADDEDBORDER) - 1
                      : 0;
      // The top edge has no inset. With both metrics at 4 the inset is 7, so a window spanning 0
      // to 800 across reports 7 to 793.
      rect = OsRect{bounds.x() + inset, bounds.y(), bounds.right() - inset,
                    bounds.bottom() - inset};
    } else {
      // Window coordinates of the three caption buttons.
      int button = table_->GetSystemMetric(SM_CXSIZE);
      int caption = table_->GetSystemMetric(SM_CYCAPTION);
      // With a button width of 36 and a window 800 wide, the buttons span 692 to 800.
      rect = OsRect{bounds.width() - 3 * button, 0, bounds.width(), caption};
    }
    std::memcpy(data, &rect, sizeof(rect));
    return kOsResultOk;
  }
  if (size != 4)
    return kOsResultInvalidArgument;
  uint32_t value = DefaultOf(attribute);
  auto window_it = attributes_.find(window);
  if (attribute == DWMWA_CLOAKED) {
    // Cloaked by this application when it asked for it.
    value = 0;
    // Any nonzero DWMWA_CLOAK value reads back as 1 here, not as the value that was stored.
    if (window_it != attributes_.end()) {
      auto it = window_it->second.find(DWMWA_CLOAK);
      if (it != window_it->second.end() && it->second)
        value = 1;
    }
  } else if (window_it != attributes_.end()) {
    auto it = window_it->second.find(attribute);
    if (it != window_it->second.end())
      value = it->second;
  }
  std::memcpy(data, &value, sizeof(value));
  return kOsResultOk;
}

int32_t OsDwmAttributes::ExtendFrameIntoClientArea(OsWindowHandle window,
                                                   const OsMargins& margins) {
  if (!table_->IsWindow(window))
    return kOsResultInvalidHandle;
  if (table_->failures().ShouldFail(OsFailingCall::kDwmExtendFrame))
    return kOsResultFail;
  // Replaces earlier margins. All-zero margins are stored too, so GetFrameExtension then returns
  // zeros rather than nullopt.
  frame_extensions_[window] = margins;
  return kOsResultOk;
}

std::optional<OsMargins> OsDwmAttributes::GetFrameExtension(
    OsWindowHandle window) const {
  auto it = frame_extensions_.find(window);
  if (it == frame_extensions_.end())
    return std::nullopt;
  return it->second;
}

int32_t OsDwmAttributes::GetColorizationColor(uint32_t* color,
                                              bool* opaque_blend) const {
  if (!color || !opaque_blend)
    return kOsResultInvalidArgument;
  // The outputs are written only past this point; on failure the caller's variables keep their old
  // values.
  if (table_->failures().ShouldFail(OsFailingCall::kDwmGetColorization))
    return kOsResultFail;
  *color = colorization_color_;
  *opaque_blend = opaque_blend_;
  return kOsResultOk;
}

void OsDwmAttributes::SetColorization(uint32_t color, bool opaque_blend) {
  colorization_color_ = color;
  opaque_blend_ = opaque_blend;
}

// Returns a copy holding only values that were set; defaults don't appear, and an unknown window
// gives an empty map.
std::map<uint32_t, uint32_t> OsDwmAttributes::AttributesOf(
    OsWindowHandle window) const {
  auto it = attributes_.find(window);
  return it == attributes_.end() ? std::map<uint32_t, uint32_t>() : it->second;
}

// Both maps must be cleared, or the entries would outlive the window and apply to any later use of
// the same handle.
void OsDwmAttributes::ForgetWindow(OsWindowHandle window) {
  attributes_.erase(window);
  frame_extensions_.erase(window);
}

}  // namespace engine

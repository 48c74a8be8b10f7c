// The desktop window manager's per-window attributes (dark mode, corner
// preference, caption and border colours, backdrop, cloaking, frame bounds,
// ...), the frame extension into the client area, and the colourisation
// colour. Calls answer the desktop's result codes; a test can make any of
// them fail.
#ifndef ENGINE_OS_OS_DWM_ATTRIBUTES_H_
#define ENGINE_OS_OS_DWM_ATTRIBUTES_H_

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "engine/os/os_window_messages.h"

namespace engine {

class OsWindowTable;

// clang-format off
// Result codes.
inline constexpr int32_t kOsResultOk = 0;                                       // S_OK
inline constexpr int32_t kOsResultFail = static_cast<int32_t>(0x80004005);       // E_FAIL
inline constexpr int32_t kOsResultInvalidArgument = static_cast<int32_t>(0x80070057);  // E_INVALIDARG
inline constexpr int32_t kOsResultInvalidHandle = static_cast<int32_t>(0x80070006);    // E_HANDLE

// Window attributes.
inline constexpr uint32_t DWMWA_NCRENDERING_ENABLED = 1;
inline constexpr uint32_t DWMWA_NCRENDERING_POLICY = 2;
inline constexpr uint32_t DWMWA_TRANSITIONS_FORCEDISABLED = 3;
inline constexpr uint32_t DWMWA_ALLOW_NCPAINT = 4;
inline constexpr uint32_t DWMWA_CAPTION_BUTTON_BOUNDS = 5;
inline constexpr uint32_t DWMWA_NONCLIENT_RTL_LAYOUT = 6;
inline constexpr uint32_t DWMWA_FORCE_ICONIC_REPRESENTATION = 7;
inline constexpr uint32_t DWMWA_FLIP3D_POLICY = 8;
inline constexpr uint32_t DWMWA_EXTENDED_FRAME_BOUNDS = 9;
inline constexpr uint32_t DWMWA_HAS_ICONIC_BITMAP = 10;
inline constexpr uint32_t DWMWA_DISALLOW_PEEK = 11;
inline constexpr uint32_t DWMWA_EXCLUDED_FROM_PEEK = 12;
inline constexpr uint32_t DWMWA_CLOAK = 13;
inline constexpr uint32_t DWMWA_CLOAKED = 14;
inline constexpr uint32_t DWMWA_FREEZE_REPRESENTATION = 15;
inline constexpr uint32_t DWMWA_PASSIVE_UPDATE_MODE = 16;
inline constexpr uint32_t DWMWA_USE_HOSTBACKDROPBRUSH = 17;
inline constexpr uint32_t DWMWA_USE_IMMERSIVE_DARK_MODE = 20;
inline constexpr uint32_t DWMWA_WINDOW_CORNER_PREFERENCE = 33;
inline constexpr uint32_t DWMWA_BORDER_COLOR = 34;
inline constexpr uint32_t DWMWA_CAPTION_COLOR = 35;
inline constexpr uint32_t DWMWA_TEXT_COLOR = 36;
inline constexpr uint32_t DWMWA_VISIBLE_FRAME_BORDER_THICKNESS = 37;
inline constexpr uint32_t DWMWA_SYSTEMBACKDROP_TYPE = 38;

// Values.
inline constexpr uint32_t DWMWCP_DEFAULT = 0;
inline constexpr uint32_t DWMWCP_DONOTROUND = 1;
inline constexpr uint32_t DWMWCP_ROUND = 2;
inline constexpr uint32_t DWMWCP_ROUNDSMALL = 3;
inline constexpr uint32_t DWMWA_COLOR_DEFAULT = 0xFFFFFFFF;
inline constexpr uint32_t DWMWA_COLOR_NONE = 0xFFFFFFFE;
// clang-format on

// How far the frame reaches into the client area, per edge; -1 everywhere
// is "the whole window" (a sheet of glass).
struct OsMargins {
  int32_t left = 0;
  int32_t right = 0;
  int32_t top = 0;
  int32_t bottom = 0;
  friend bool operator==(const OsMargins&, const OsMargins&) = default;
};

// Owned by OsWindowTable (OsWindowTable::dwm()); UI thread.
class OsDwmAttributes {
 public:
  explicit OsDwmAttributes(OsWindowTable* table);
  OsDwmAttributes(const OsDwmAttributes&) = delete;
  OsDwmAttributes& operator=(const OsDwmAttributes&) = delete;
  ~OsDwmAttributes();

  // Sets a 4-byte attribute. kOsResultInvalidHandle for no such window;
  // kOsResultInvalidArgument for an unknown or read-only attribute, a size
  // other than 4, or an attribute the version level does not have (those
  // from 33 need kOsVersion11).
  int32_t SetWindowAttribute(OsWindowHandle window,
                             uint32_t attribute,
                             const void* data,
                             uint32_t size);
  // Reads an attribute: 4 bytes, or an OsRect for the caption-button and
  // extended-frame bounds. Attributes never set read as the desktop's
  // defaults.
  int32_t GetWindowAttribute(OsWindowHandle window,
                             uint32_t attribute,
                             void* data,
                             uint32_t size) const;
  int32_t ExtendFrameIntoClientArea(OsWindowHandle window,
                                    const OsMargins& margins);
  std::optional<OsMargins> GetFrameExtension(OsWindowHandle window) const;

  // The colourisation colour (0xAARRGGBB) and whether it is blended
  // opaquely.
  int32_t GetColorizationColor(uint32_t* color, bool* opaque_blend) const;
  void SetColorization(uint32_t color, bool opaque_blend);

  // Every attribute set on `window` (tests).
  std::map<uint32_t, uint32_t> AttributesOf(OsWindowHandle window) const;
  // The table forgets a destroyed window.
  void ForgetWindow(OsWindowHandle window);

 private:
  OsWindowTable* const table_;
  std::map<OsWindowHandle, std::map<uint32_t, uint32_t>> attributes_;
  std::map<OsWindowHandle, OsMargins> frame_extensions_;
  uint32_t colorization_color_ = 0xC40078D7;
  bool opaque_blend_ = false;
};

}  // namespace engine

#endif  // ENGINE_OS_OS_DWM_ATTRIBUTES_H_

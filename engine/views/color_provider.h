// ColorProvider: the colours of the toolkit's surfaces by colour id, for the
// light, dark and forced-colours schemes, each with the CSS variable name
// pages and the runtime's canvases use for it.
#ifndef ENGINE_VIEWS_COLOR_PROVIDER_H_
#define ENGINE_VIEWS_COLOR_PROVIDER_H_

#include <cstdint>
#include <optional>
#include <string_view>

#include "engine/base/css_color_parser.h"

namespace engine {

class EngineNativeTheme;

// Colour ids. The numbers are fixed; never renumber.
// clang-format off
enum class ColorId : int32_t {
  kWindowBackground = 0,
  kWindowText = 1,
  kButtonBackground = 2,
  kButtonText = 3,
  kButtonDisabledText = 4,
  kMenuBackground = 5,
  kMenuItemText = 6,
  kMenuItemDisabledText = 7,
  kMenuSelectionBackground = 8,
  kMenuSeparator = 9,
  kFocusRing = 10,
  kAccent = 11,
  kLinkText = 12,
  kTooltipBackground = 13,
  kTooltipText = 14,
  kFrameActive = 15,
  kFrameInactive = 16,
  kMaxValue = kFrameInactive,
};
// clang-format on

class ColorProvider {
 public:
  enum class Scheme { kLight, kDark, kForcedColors };

  explicit ColorProvider(Scheme scheme) : scheme_(scheme) {}
  // The scheme |theme| asks for now.
  static ColorProvider ForTheme(const EngineNativeTheme& theme);

  Scheme scheme() const { return scheme_; }
  // ARGB.
  ArgbColor GetColor(ColorId id) const;

  // "--color-window-background" and the like.
  static std::string_view GetCssVariableName(ColorId id);
  // The id of a CSS variable name, or nullopt for a name that is not one.
  static std::optional<ColorId> ColorIdFromCssVariableName(
      std::string_view name);

 private:
  Scheme scheme_;
};

}  // namespace engine

#endif  // ENGINE_VIEWS_COLOR_PROVIDER_H_

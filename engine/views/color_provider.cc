// The colour-id table: CSS names and the colour of each scheme.
#include "engine/views/color_provider.h"

#include <iterator>

#include "engine/views/engine_native_theme.h"

namespace engine {
namespace {

// A single table holds the CSS name of each colour id and its colour in three schemes. Lookups by
// id index the table directly, while lookups by name scan it. ForTheme asks the theme once and
// picks a scheme, and GetColor reads that scheme's column. A provider keeps only its scheme, so a
// later theme change calls for a new provider.
struct ColorEntry {
  ColorId id;
  std::string_view css_name;
  ArgbColor light;
  ArgbColor dark;
  ArgbColor forced;
};

// Indexed by id.
// clang-format off
constexpr ColorEntry kColors[] = {
  {ColorId::kWindowBackground, "--color-window-background", 0xFFFFFFFF, 0xFF202124, 0xFF000000},
  {ColorId::kWindowText, "--color-window-text", 0xFF202124, 0xFFE8EAED, 0xFFFFFFFF},
  {ColorId::kButtonBackground, "--color-button-background", 0xFFF1F3F4, 0xFF3C4043, 0xFF000000},
  {ColorId::kButtonText, "--color-button-text", 0xFF202124, 0xFFE8EAED, 0xFFFFFFFF},
  {ColorId::kButtonDisabledText, "--color-button-disabled-text", 0xFF9AA0A6, 0xFF5F6368, 0xFF3FF23F},
  {ColorId::kMenuBackground, "--color-menu-background", 0xFFFFFFFF, 0xFF292A2D, 0xFF000000},
  {ColorId::kMenuItemText, "--color-menu-item-text", 0xFF202124, 0xFFE8EAED, 0xFFFFFFFF},
  {ColorId::kMenuItemDisabledText, "--color-menu-item-disabled-text", 0xFF9AA0A6, 0xFF5F6368, 0xFF3FF23F},
  {ColorId::kMenuSelectionBackground, "--color-menu-selection-background", 0xFFE8F0FE, 0xFF3C4043, 0xFF1AEBFF},
  {ColorId::kMenuSeparator, "--color-menu-separator", 0xFFDADCE0, 0xFF5F6368, 0xFFFFFFFF},
  {ColorId::kFocusRing, "--color-focus-ring", 0xFF1A73E8, 0xFF8AB4F8, 0xFFFFFFFF},
  {ColorId::kAccent, "--color-accent", 0xFF1A73E8, 0xFF8AB4F8, 0xFF1AEBFF},
  {ColorId::kLinkText, "--color-link-text", 0xFF1A0DAB, 0xFF8AB4F8, 0xFFFFFF00},
  {ColorId::kTooltipBackground, "--color-tooltip-background", 0xFF3C4043, 0xFFE8EAED, 0xFF000000},
  {ColorId::kTooltipText, "--color-tooltip-text", 0xFFFFFFFF, 0xFF202124, 0xFFFFFFFF},
  {ColorId::kFrameActive, "--color-frame-active", 0xFFDEE1E6, 0xFF202124, 0xFF000000},
  {ColorId::kFrameInactive, "--color-frame-inactive", 0xFFE8EAED, 0xFF292A2D, 0xFF000000},
};
// clang-format on

static_assert(std::size(kColors) ==
              static_cast<size_t>(ColorId::kMaxValue) + 1);

// Relies on each row standing at the position of its id's number, as kFocusRing (10) is at index
// 10. The static_assert compares only the counts, so new rows must be put in enum order by hand.
const ColorEntry* EntryFor(ColorId id) {
  auto index = static_cast<size_t>(id);
  // A negative id becomes a huge size_t in the cast, so this one test covers both ends of the
  // range.
  if (index >= std::size(kColors))
    return nullptr;
  return &kColors[index];
}

}  // namespace

// static
ColorProvider ColorProvider::ForTheme(const EngineNativeTheme& theme) {
  // Must be asked first: ShouldUseDarkColors answers false in forced-colours mode, which would
  // select the light scheme.
  if (theme.InForcedColorsMode())
    return ColorProvider(Scheme::kForcedColors);
  return ColorProvider(theme.ShouldUseDarkColors() ? Scheme::kDark
                                                   : Scheme::kLight);
}

ArgbColor ColorProvider::GetColor(ColorId id) const {
  const ColorEntry* entry = EntryFor(id);
  // An unknown id gives 0, fully transparent black. No row uses that value, since each colour in
  // the table has alpha 0xFF.
  if (!entry)
    return 0;
  switch (scheme_) {
    case Scheme::kLight:
      return entry->light;
    case Scheme::kDark:
      return entry->dark;
    case Scheme::kForcedColors:
      return entry->forced;
  }
  return entry->light;
}

// static
std::string_view ColorProvider::GetCssVariableName(ColorId id) {
  const ColorEntry* entry = EntryFor(id);
  return entry ? entry->css_name : std::string_view();
}

// static
std::optional<ColorId> ColorProvider::ColorIdFromCssVariableName(
    std::string_view name) {
  for (const ColorEntry& entry : kColors) {
    // The match is exact, leading dashes included: "--color-accent" gives kAccent, "color-accent"
    // gives nullopt.
    if (entry.css_name == name)
      return entry.id;
  }
  return std::nullopt;
}

}  // namespace engine

// The two theme instances and their answers.
#include "engine/views/engine_native_theme.h"

namespace engine {

// static
EngineNativeTheme* EngineNativeTheme::GetInstanceForNativeUi() {
  // Keeps the theme settings of native UI and of pages in two separate instances and works out the
  // dark, colour-scheme and high-contrast answers afresh on each query. Forced colours outrank the
  // theme source, which outranks the system's dark mode. Setters only store, so observers learn of
  // a change when NotifyOnNativeThemeUpdated is called on that same instance.
  static EngineNativeTheme* const theme = new EngineNativeTheme();
  return theme;
}

// static
EngineNativeTheme* EngineNativeTheme::GetInstanceForWeb() {
  static EngineNativeTheme* const theme = new EngineNativeTheme();
  return theme;
}

EngineNativeTheme* GetNativeThemeInstance() {
  return EngineNativeTheme::GetInstanceForNativeUi();
}

EngineNativeTheme::EngineNativeTheme() = default;
EngineNativeTheme::~EngineNativeTheme() = default;

bool EngineNativeTheme::ShouldUseDarkColors() const {
  if (forced_colors_)
    return false;
  switch (theme_source_) {
    case ThemeSource::kForceDark:
      return true;
    case ThemeSource::kForceLight:
      return false;
    case ThemeSource::kSystem:
      break;
  }
  return system_dark_mode_;
}

EngineNativeTheme::PreferredColorScheme
EngineNativeTheme::GetPreferredColorScheme() const {
  // Reads the high-contrast flag directly because ShouldUseDarkColors is false in this mode. After
  // SetForcedColors(true, true) that method says false while this one says kDark, and a forced
  // theme source has no effect on either.
  if (forced_colors_) {
    return high_contrast_dark_ ? PreferredColorScheme::kDark
                               : PreferredColorScheme::kLight;
  }
  return ShouldUseDarkColors() ? PreferredColorScheme::kDark
                               : PreferredColorScheme::kLight;
}

EngineNativeTheme::PlatformHighContrastColorScheme
EngineNativeTheme::GetPlatformHighContrastColorScheme() const {
  if (!forced_colors_)
    return PlatformHighContrastColorScheme::kNone;
  return GetPreferredColorScheme() == PreferredColorScheme::kDark
             ? PlatformHighContrastColorScheme::kDark
             : PlatformHighContrastColorScheme::kLight;
}

void EngineNativeTheme::SetForcedColors(bool forced_colors,
                                        bool high_contrast_dark) {
  forced_colors_ = forced_colors;
  // The dark flag is kept only along with forced colours: SetForcedColors(false, true) stores
  // false for both.
  high_contrast_dark_ = forced_colors && high_contrast_dark;
}

void EngineNativeTheme::NotifyOnNativeThemeUpdated() {
  // Passing this lets one observer registered with both instances tell which of them changed.
  for (ThemeChangeObserver& observer : observers_)
    observer.HandleThemeUpdated(this);
}

void EngineNativeTheme::AddObserver(ThemeChangeObserver* observer) {
  observers_.AddObserver(observer);
}

void EngineNativeTheme::RemoveObserver(ThemeChangeObserver* observer) {
  observers_.RemoveObserver(observer);
}

bool EngineNativeTheme::HasObserver(const ThemeChangeObserver* observer) const {
  return observers_.HasObserver(observer);
}

void EngineNativeTheme::ResetForTesting() {
  // These values repeat the member initialisers in the class, so a new setting needs its default
  // in both places. No observer is notified of the reset.
  theme_source_ = ThemeSource::kSystem;
  system_dark_mode_ = false;
  preferred_contrast_ = PreferredContrast::kNoPreference;
  forced_colors_ = false;
  high_contrast_dark_ = false;
  prefers_reduced_transparency_ = false;
  system_surfaces_dark_ = false;
}

}  // namespace engine

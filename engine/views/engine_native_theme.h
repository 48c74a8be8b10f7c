// EngineNativeTheme: how the system's theme looks to the toolkit and to
// pages: dark colours, contrast preference, forced colours and the
// high-contrast scheme, plus a theme source that an application sets to
// force dark or light. Two instances: the user-interface theme
// (GetNativeThemeInstance) and the web theme (the colour scheme of pages).
// The OS layer or a test sets the system's answers, then calls
// NotifyOnNativeThemeUpdated so observers hear of it.
//
// Both instances are made on first use and never destroyed (function-local
// statics). Observers are not owned and remove themselves before they go.
// UI thread.
#ifndef ENGINE_VIEWS_ENGINE_NATIVE_THEME_H_
#define ENGINE_VIEWS_ENGINE_NATIVE_THEME_H_

#include <cstdint>

#include "engine/base/observer_list.h"

namespace engine {

class EngineNativeTheme;

class ThemeChangeObserver {
 public:
  // |theme| announced a change (it may answer the same as before).
  virtual void HandleThemeUpdated(EngineNativeTheme* theme) = 0;

 protected:
  virtual ~ThemeChangeObserver() = default;
};

class EngineNativeTheme {
 public:
  // What an application asked for. Fixed numbers.
  enum class ThemeSource : int32_t {
    kSystem = 0,
    kForceDark = 1,
    kForceLight = 2,
  };
  enum class PreferredColorScheme { kLight, kDark };
  enum class PreferredContrast { kNoPreference, kMore, kLess };
  // Fixed numbers: 0 unless forced colours are on; then by the scheme's
  // darkness.
  enum class PlatformHighContrastColorScheme : int32_t {
    kNone = 0,
    kDark = 1,
    kLight = 2,
  };

  // The user-interface theme and the web theme.
  static EngineNativeTheme* GetInstanceForNativeUi();
  static EngineNativeTheme* GetInstanceForWeb();

  EngineNativeTheme(const EngineNativeTheme&) = delete;
  EngineNativeTheme& operator=(const EngineNativeTheme&) = delete;
  virtual ~EngineNativeTheme();

  // The theme source, when it forces a choice; else the system's dark-mode
  // preference. In forced-colours mode the answer is false whatever the
  // source: forced colours come from the high-contrast scheme, and toolkit
  // code that picks dark variants would fight it.
  virtual bool ShouldUseDarkColors() const;
  ThemeSource theme_source() const { return theme_source_; }
  // Stores the source; does not notify (the caller compares the dark answer
  // before and after, and notifies when it changed).
  void set_theme_source(ThemeSource source) { theme_source_ = source; }

  bool UserHasContrastPreference() const {
    return preferred_contrast_ == PreferredContrast::kMore;
  }
  PreferredContrast GetPreferredContrast() const { return preferred_contrast_; }
  bool InForcedColorsMode() const { return forced_colors_; }
  PreferredColorScheme GetPreferredColorScheme() const;
  PlatformHighContrastColorScheme GetPlatformHighContrastColorScheme() const;
  bool PrefersReducedTransparency() const {
    return prefers_reduced_transparency_;
  }
  // The system's own surfaces (task bar, start menu) are dark: the per-user
  // setting beside the applications' dark-mode preference.
  bool SystemSurfacesUseDarkColors() const { return system_surfaces_dark_; }

  // The system's settings, as the OS layer (or a test) reports them.
  void set_system_dark_mode(bool dark) { system_dark_mode_ = dark; }
  bool system_dark_mode() const { return system_dark_mode_; }
  void set_preferred_contrast(PreferredContrast contrast) {
    preferred_contrast_ = contrast;
  }
  // |high_contrast_dark| says whether the forced colours' scheme is a dark
  // one.
  void SetForcedColors(bool forced_colors, bool high_contrast_dark);
  void set_prefers_reduced_transparency(bool reduced) {
    prefers_reduced_transparency_ = reduced;
  }
  void set_system_surfaces_dark(bool dark) { system_surfaces_dark_ = dark; }

  // Tells every observer, in the order they were added.
  void NotifyOnNativeThemeUpdated();
  void AddObserver(ThemeChangeObserver* observer);
  void RemoveObserver(ThemeChangeObserver* observer);
  bool HasObserver(const ThemeChangeObserver* observer) const;

  // Back to the state of a fresh process (tests that change the shared
  // instances call it when they end). Observers stay.
  void ResetForTesting();

 private:
  EngineNativeTheme();

  ThemeSource theme_source_ = ThemeSource::kSystem;
  bool system_dark_mode_ = false;
  PreferredContrast preferred_contrast_ = PreferredContrast::kNoPreference;
  bool forced_colors_ = false;
  bool high_contrast_dark_ = false;
  bool prefers_reduced_transparency_ = false;
  bool system_surfaces_dark_ = false;
  ObserverList<ThemeChangeObserver> observers_;
};

// The user-interface theme, made on first use.
EngineNativeTheme* GetNativeThemeInstance();

}  // namespace engine

#endif  // ENGINE_VIEWS_ENGINE_NATIVE_THEME_H_

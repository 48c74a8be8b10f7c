// The dark-mode frame attribute from the native theme.
#include "browser/win/dark_title_bar.h"

#include <string>

#include "engine/os/os_window_table.h"
#include "engine/views/engine_native_theme.h"

namespace vornelle {

namespace {

constexpr char16_t kImmersiveColorSet[] = u"ImmersiveColorSet";
constexpr size_t kImmersiveColorSetLength =
    std::char_traits<char16_t>::length(kImmersiveColorSet);

}  // namespace

bool IsImmersiveColorSetChange(engine::OsLParam lparam) {
  if (!lparam)
    return false;
  const char16_t* text = reinterpret_cast<const char16_t*>(lparam);
  // A shorter text ends the loop at its own terminator, which differs from the name's character
  // there, so nothing past the text's end is read.
  for (size_t i = 0; i < kImmersiveColorSetLength; ++i) {
    if (text[i] != kImmersiveColorSet[i])
      return false;
  }
  // The name must also end here: a text that goes on, such as ImmersiveColorSetX, matches all 17
  // characters and is still refused.
  return text[kImmersiveColorSetLength] == u'\0';
}

bool SupportsDarkModeAttribute() {
  const engine::OsWindowTable* table = engine::OsWindowTable::Get();
  // The table is tested first, since the version level is read through it.
  return table &&
         table->system_info().version_level() >= engine::kOsVersion10_1809;
}

int32_t ApplyDarkModeToWindowFrame(engine::OsWindowHandle window) {
  engine::OsWindowTable* table = engine::OsWindowTable::Get();
  if (!table)
    return engine::kOsResultInvalidHandle;
  const engine::EngineNativeTheme* theme =
      engine::EngineNativeTheme::GetInstanceForNativeUi();
  // A contrast preference keeps the frame light: the high-contrast colours
  // are drawn over it.
  const uint32_t dark =
      theme->ShouldUseDarkColors() && !theme->UserHasContrastPreference() ? 1
                                                                          : 0;
  // The attribute is passed by address with its size, so dark is a four-byte integer rather than a
  // bool.
  return table->dwm().SetWindowAttribute(
      window, engine::DWMWA_USE_IMMERSIVE_DARK_MODE, &dark, sizeof(dark));
}

}  // namespace vornelle

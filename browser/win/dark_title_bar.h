// Dark title bars: a top-level window's frame follows the system's dark
// theme through the window manager's immersive-dark-mode attribute.
#ifndef BROWSER_WIN_DARK_TITLE_BAR_H_
#define BROWSER_WIN_DARK_TITLE_BAR_H_

#include <cstdint>

#include "engine/os/os_window_messages.h"

namespace vornelle {

// Whether the desktop has the attribute (version level 16 or higher);
// false without a window table.
bool SupportsDarkModeAttribute();

// Sets the attribute to 1 when the user-interface theme uses dark colours
// and the user asks for no contrast preference, else 0. Answers the window
// manager's result (kOsResultInvalidHandle without a window table).
int32_t ApplyDarkModeToWindowFrame(engine::OsWindowHandle window);

// Whether a setting-change message's lParam (a wide text, maybe null)
// announces a colour-scheme change: exactly "ImmersiveColorSet". At most one
// character past the name is read.
bool IsImmersiveColorSetChange(engine::OsLParam lparam);

}  // namespace vornelle

#endif  // BROWSER_WIN_DARK_TITLE_BAR_H_

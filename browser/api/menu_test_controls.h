// The menus' test controls: a built-in module through which test
// applications act as the desktop's user on windows and menus (keys on the
// focus window, choosing or cancelling the open menu, pressing menu bar
// buttons, moving the pointer off an open menu) and read what the toolkit
// shows. Its functions exist only where the engine's test controls are
// allowed (a build with them, or the test environment marker); elsewhere the
// module is an empty object.
#ifndef BROWSER_API_MENU_TEST_CONTROLS_H_
#define BROWSER_API_MENU_TEST_CONTROLS_H_

#include "v8.h"

namespace vornelle {

inline constexpr char kMenuTestControlsModuleName[] =
    "vornelle_menu_test_controls";

void InitializeMenuTestControlsModule(v8::Local<v8::Object> exports,
                                      v8::Local<v8::Value> module,
                                      v8::Local<v8::Context> context,
                                      void* priv);

}  // namespace vornelle

#endif  // BROWSER_API_MENU_TEST_CONTROLS_H_

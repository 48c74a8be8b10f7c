// The desktop's test controls as script reaches them: the built-in module
// "vornelle_desktop_test_control" lets an application test change the
// headless desktop (its displays, the cursor, the system theme), read what
// the desktop keeps of a window (taskbar records, icons, drags) and send a
// window a message, as a user or the desktop would.
//
// The module has functions only in a main process started with
// --engine-test-control (which the executable accepts only when built with
// test controls or with the test-only environment marker set); elsewhere its
// exports are empty. It is never part of require('vornelle').
//
// Threading: UI thread.
#ifndef BROWSER_API_DESKTOP_TEST_CONTROL_H_
#define BROWSER_API_DESKTOP_TEST_CONTROL_H_

#include "v8.h"

namespace vornelle {

inline constexpr char kDesktopTestControlModuleName[] =
    "vornelle_desktop_test_control";

// Whether this process serves the test controls.
bool DesktopTestControlEnabled();

// Initialiser of the built-in module (see above).
void InitializeDesktopTestControlModule(v8::Local<v8::Object> exports,
                                        v8::Local<v8::Value> module,
                                        v8::Local<v8::Context> context,
                                        void* priv);

// The same functions on `exports` whatever the command line (unit tests).
void InstallDesktopTestControls(v8::Local<v8::Context> context,
                                v8::Local<v8::Object> exports);

}  // namespace vornelle

#endif  // BROWSER_API_DESKTOP_TEST_CONTROL_H_

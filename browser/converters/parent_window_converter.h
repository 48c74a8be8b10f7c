// The native window behind a script window object, for the dialogs that take
// a parent. Script window objects come with the windows module; until it
// registers how to unwrap them, no script value names a window.
#ifndef BROWSER_CONVERTERS_PARENT_WINDOW_CONVERTER_H_
#define BROWSER_CONVERTERS_PARENT_WINDOW_CONVERTER_H_

#include "v8.h"

namespace vornelle {

// The native top-level window a base window object owns; defined by the
// windows module.
class ShellWindow;

// True and the native window when |value| wraps a base window object (or a
// subclass); false otherwise. Runs on the isolate's thread and throws nothing.
using ParentWindowResolver = bool (*)(v8::Isolate* isolate,
                                      v8::Local<v8::Value> value,
                                      ShellWindow** out);
// Installed once by the windows module at start-up (and by tests); null
// removes it.
void SetParentWindowResolver(ParentWindowResolver resolver);

// Null and undefined give no parent (nullptr); a base window object gives its
// native window; anything else fails with |out| unchanged.
bool ScriptValueToParentWindow(v8::Isolate* isolate,
                               v8::Local<v8::Value> value,
                               ShellWindow** out);

}  // namespace vornelle

#endif  // BROWSER_CONVERTERS_PARENT_WINDOW_CONVERTER_H_

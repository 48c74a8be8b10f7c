// Parent window lookup through the windows module's resolver.
#include "browser/converters/parent_window_converter.h"

#include <type_traits>

#include "engine/base/process_wide.h"

namespace vornelle {

namespace {

// Keeps the installed resolver in a process-wide slot and asks it for the window behind a script
// value. The slot is declared on the function type, hence the pointer is removed.
engine::HookSlot<std::remove_pointer_t<ParentWindowResolver>> g_resolver;

}  // namespace

void SetParentWindowResolver(ParentWindowResolver resolver) {
  g_resolver.Install(resolver);
}

bool ScriptValueToParentWindow(v8::Isolate* isolate,
                               v8::Local<v8::Value> value,
                               ShellWindow** out) {
  if (value->IsNullOrUndefined()) {
    *out = nullptr;
    return true;
  }
  ParentWindowResolver resolver = g_resolver.Get();
  ShellWindow* window = nullptr;
  // A resolver that reports success with a null window counts as failure, so a null parent comes
  // from null or undefined alone.
  if (!resolver || !value->IsObject() || !resolver(isolate, value, &window) ||
      !window) {
    return false;
  }
  *out = window;
  return true;
}

}  // namespace vornelle

// Parent window lookup through the windows module's resolver.
#include "browser/converters/parent_window_converter.h"

#include <atomic>

namespace vornelle {

namespace {

std::atomic<ParentWindowResolver> g_resolver{nullptr};

}  // namespace

void SetParentWindowResolver(ParentWindowResolver resolver) {
  g_resolver.store(resolver, std::memory_order_release);
}

bool ScriptValueToParentWindow(v8::Isolate* isolate,
                               v8::Local<v8::Value> value,
                               ShellWindow** out) {
  if (value->IsNullOrUndefined()) {
    *out = nullptr;
    return true;
  }
  ParentWindowResolver resolver = g_resolver.load(std::memory_order_acquire);
  ShellWindow* window = nullptr;
  if (!resolver || !value->IsObject() || !resolver(isolate, value, &window) ||
      !window) {
    return false;
  }
  *out = window;
  return true;
}

}  // namespace vornelle

// Lazy window members: data properties of the global template whose value
// is made on first read.
#include "engine/content/renderer/dom_lazy_globals.h"

namespace engine {

v8::Local<v8::Context> LazyGlobalContext(
    const v8::PropertyCallbackInfo<v8::Value>& info) {
  v8::Local<v8::Context> context;
  if (info.Holder()->GetCreationContext().ToLocal(&context))
    return context;
  return info.GetIsolate()->GetCurrentContext();
}

}  // namespace engine

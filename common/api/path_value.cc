// Reading file paths from script values.
#include "common/api/path_value.h"

#include <string>

#include "engine/binding/binding_converter.h"

namespace vornelle {

// Sorts a script value into an empty path, a path made from its text, or a failure; the text is
// read into a local first, so a failure leaves the output alone.
bool ScriptValueToNativePath(v8::Isolate* isolate,
                             v8::Local<v8::Value> value,
                             engine::NativePath* out) {
  if (value->IsNullOrUndefined()) {
    *out = engine::NativePath();
    return true;
  }
  std::string text;
  if (!value->IsString() || !engine::ConvertFromScript(isolate, value, &text) ||
      text.find('\0') != std::string::npos) {
    return false;
  }
  *out = engine::NativePath(text);
  return true;
}

}  // namespace vornelle

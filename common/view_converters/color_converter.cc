// Colour text from script.
#include "common/view_converters/color_converter.h"

#include <string>

#include "common/api/color_string.h"
#include "engine/binding/binding_converter.h"

namespace vornelle {

// Converts a script string to a colour number, testing IsString() first so that numbers and
// objects are refused before the general converter sees them.
bool ScriptValueToColor(v8::Isolate* isolate,
                        v8::Local<v8::Value> value,
                        uint32_t* out) {
  std::string text;
  if (!value->IsString() || !engine::ConvertFromScript(isolate, value, &text)) {
    return false;
  }
  *out = ParseColorString(text);
  return true;
}

}  // namespace vornelle

// Script accelerator texts to keyboard accelerators.
#include "common/converters/accelerator_converter.h"

#include <string>

#include "common/converters/accelerator_parser.h"
#include "engine/binding/binding_converter.h"

namespace vornelle {

// Turns a script value into an accelerator in two stages, stopping at the first that fails.
bool ScriptValueToAccelerator(v8::Isolate* isolate,
                              v8::Local<v8::Value> value,
                              engine::KeyboardAccelerator* out) {
  std::string text;
  if (!engine::ConvertFromScript(isolate, value, &text))
    return false;
  // |out| is first passed on here, so leaving it untouched on refusal depends on the parser alone.
  return ParseAcceleratorText(text, out);
}

}  // namespace vornelle

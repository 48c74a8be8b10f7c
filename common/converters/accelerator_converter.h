// Accelerator texts from script ("CmdOrCtrl+Shift+Z") to keyboard
// accelerators, for the modules that take shortcuts.
#ifndef VORNELLE_COMMON_CONVERTERS_ACCELERATOR_CONVERTER_H_
#define VORNELLE_COMMON_CONVERTERS_ACCELERATOR_CONVERTER_H_

#include "engine/content/common/keyboard_accelerator.h"
#include "v8.h"

namespace vornelle {

// False, with |out| untouched, for a value that is not a string or a text
// ParseAcceleratorText refuses. Throws nothing.
bool ScriptValueToAccelerator(v8::Isolate* isolate,
                              v8::Local<v8::Value> value,
                              engine::KeyboardAccelerator* out);

}  // namespace vornelle

#endif  // VORNELLE_COMMON_CONVERTERS_ACCELERATOR_CONVERTER_H_

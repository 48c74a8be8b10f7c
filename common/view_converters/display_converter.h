// A display of the screen described to script.
#ifndef VORNELLE_COMMON_VIEW_CONVERTERS_DISPLAY_CONVERTER_H_
#define VORNELLE_COMMON_VIEW_CONVERTERS_DISPLAY_CONVERTER_H_

#include "engine/views/display_info.h"
#include "v8.h"

namespace vornelle {

// A plain object with, in this order: "accelerometerSupport", "bounds",
// "colorDepth", "colorSpace", "depthPerComponent", "detected",
// "displayFrequency", "id", "internal", "label", "maximumCursorSize",
// "monochrome", "nativeOrigin", "rotation" (degrees), "scaleFactor", "size",
// "workArea", "workAreaSize", "touchSupport". The two support keys hold
// "available", "unavailable" or "unknown". "internal" is false for the invalid
// id without asking the engine's internal-display list.
v8::Local<v8::Value> DisplayToScriptValue(v8::Isolate* isolate,
                                          const engine::DisplayInfo& display);

}  // namespace vornelle

#endif  // VORNELLE_COMMON_VIEW_CONVERTERS_DISPLAY_CONVERTER_H_

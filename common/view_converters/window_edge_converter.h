// The edge of a window being resized, named for script.
#ifndef VORNELLE_COMMON_VIEW_CONVERTERS_WINDOW_EDGE_CONVERTER_H_
#define VORNELLE_COMMON_VIEW_CONVERTERS_WINDOW_EDGE_CONVERTER_H_

#include <cstdint>

#include "v8.h"

namespace vornelle {

// The engine's window-edge values 0 to 7 (engine::WindowEdge) become "left",
// "top", "right", "bottom", "top-left", "top-right", "bottom-left" and
// "bottom-right"; any other value "unknown".
v8::Local<v8::Value> ResizeEdgeToScriptValue(v8::Isolate* isolate,
                                             int32_t edge);

}  // namespace vornelle

#endif  // VORNELLE_COMMON_VIEW_CONVERTERS_WINDOW_EDGE_CONVERTER_H_

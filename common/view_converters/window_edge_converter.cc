// Names of window edges.
#include "common/view_converters/window_edge_converter.h"

#include "engine/binding/binding_converter.h"
#include "engine/views/window_edge.h"

namespace vornelle {
namespace {

// Turns an engine window-edge number into a script string: the converter passes the number to
// EdgeName, which picks a literal. The switch has no default, so a number that matches no case,
// such as 8 or -1, drops to the last return and script still receives a string.
const char* EdgeName(int32_t edge) {
  switch (static_cast<engine::WindowEdge>(edge)) {
    case engine::WindowEdge::kLeft:
      return "left";
    case engine::WindowEdge::kTop:
      return "top";
    case engine::WindowEdge::kRight:
      return "right";
    case engine::WindowEdge::kBottom:
      return "bottom";
    case engine::WindowEdge::kTopLeft:
      return "top-left";
    case engine::WindowEdge::kTopRight:
      return "top-right";
    case engine::WindowEdge::kBottomLeft:
      return "bottom-left";
    case engine::WindowEdge::kBottomRight:
      return "bottom-right";
  }
  return "unknown";
}

}  // namespace

v8::Local<v8::Value> ResizeEdgeToScriptValue(v8::Isolate* isolate,
                                             int32_t edge) {
  return engine::InternalizedStringToScript(isolate, EdgeName(edge));
}

}  // namespace vornelle

// RendererCallStack: the main process asks a renderer which script runs on
// its main thread now. The renderer serves it on its IO thread, so that a
// page busy in a long script still answers: the script is interrupted just
// long enough to read its stack. The main process binds it when it launches
// the renderer.
#ifndef ENGINE_CONTENT_INTERFACES_RENDERER_CALL_STACK_H_
#define ENGINE_CONTENT_INTERFACES_RENDERER_CALL_STACK_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <tuple>

#include "engine/ipc/interface_method.h"
#include "engine/ipc/record_codec.h"

namespace engine {

struct RendererCallStack {
  static constexpr char kName[] = "vornelle.content.RendererCallStack";
};

// The longest stack text a renderer sends (UTF-8 bytes); a longer one is
// refused by the main process.
inline constexpr size_t kMaxCallStackBytes = 64 * 1024;

struct CollectCallStackRecord {
  static constexpr auto Fields() { return std::make_tuple(); }
};

// The stack, one "    at name (url:line:column)" line per frame, innermost
// first; empty when no script runs. With `has_frame`, the token of the frame
// whose document's script runs.
struct CallStackRecord {
  std::string stack;
  bool has_frame = false;
  uint64_t frame_token_high = 0;
  uint64_t frame_token_low = 0;
  static constexpr auto Fields() {
    using R = CallStackRecord;
    return std::make_tuple(ipc::RecordField(&R::stack),
                           ipc::RecordField(&R::has_frame),
                           ipc::RecordField(&R::frame_token_high),
                           ipc::RecordField(&R::frame_token_low));
  }
};

namespace renderer_call_stack {

using Collect = ipc::CallMethod<RendererCallStack, 0x4C1D4310,
                                CollectCallStackRecord, CallStackRecord>;

}  // namespace renderer_call_stack

}  // namespace engine

#endif  // ENGINE_CONTENT_INTERFACES_RENDERER_CALL_STACK_H_

// What a page's window asks of the main process and hears back from it: the
// script dialogs (alert, confirm, prompt), moving and resizing the window, and
// the screen and window geometry the page reads (screen, screenX, ...).
// Methods of FrameHostChannel and FrameControl, kept apart from their other
// methods because they serve one group of window members.
#ifndef ENGINE_CONTENT_INTERFACES_FRAME_WINDOW_REQUESTS_H_
#define ENGINE_CONTENT_INTERFACES_FRAME_WINDOW_REQUESTS_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <tuple>

#include "engine/content/interfaces/frame_control.h"
#include "engine/content/interfaces/frame_host_channel.h"
#include "engine/ipc/interface_method.h"
#include "engine/ipc/record_codec.h"

namespace engine {

enum class ScriptDialogKind : int32_t {
  kAlert = 0,
  kConfirm = 1,
  kPrompt = 2,
  kMaxValue = kPrompt,
};

// The longest dialog message and default prompt text a renderer sends, in
// UTF-8 bytes; the renderer cuts longer ones (between characters), so a
// longer one is forged.
inline constexpr size_t kMaxScriptDialogTextBytes = 64 * 1024;

struct ScriptDialogRecord {
  ScriptDialogKind kind = ScriptDialogKind::kAlert;
  std::string message;              // UTF-8
  std::string default_prompt_text;  // prompt only; empty otherwise
  static constexpr auto Fields() {
    using R = ScriptDialogRecord;
    return std::make_tuple(ipc::RecordField(&R::kind),
                           ipc::RecordField(&R::message),
                           ipc::RecordField(&R::default_prompt_text));
  }
};

struct ScriptDialogReply {
  // OK for confirm and prompt; false when dismissed or nobody could ask.
  bool accepted = false;
  // What the user typed in a prompt.
  std::string user_input;
  static constexpr auto Fields() {
    return std::make_tuple(ipc::RecordField(&ScriptDialogReply::accepted),
                           ipc::RecordField(&ScriptDialogReply::user_input));
  }
};

// A window rectangle in screen DIPs.
struct WindowRectRecord {
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;
  static constexpr auto Fields() {
    using R = WindowRectRecord;
    return std::make_tuple(ipc::RecordField(&R::x), ipc::RecordField(&R::y),
                           ipc::RecordField(&R::width),
                           ipc::RecordField(&R::height));
  }
};

// What `screen`, `screenX` and `screenY` read: the display the window is on
// and the window's outer bounds, all in DIPs.
struct ScreenInfoRecord {
  WindowRectRecord screen;
  WindowRectRecord available;  // the screen less task bars
  WindowRectRecord window;
  static constexpr auto Fields() {
    using R = ScreenInfoRecord;
    return std::make_tuple(ipc::RecordField(&R::screen),
                           ipc::RecordField(&R::available),
                           ipc::RecordField(&R::window));
  }
};

namespace frame_host_channel {

// clang-format off
// alert, confirm or prompt: the page waits for the answer. The main process
// asks the embedder (WebContentsEmbedderHooks::RunScriptDialog); without one
// it answers at once with accepted false.
using RunScriptDialog = ipc::CallMethod<FrameHostChannel, 0x4C1D1050,
                                        ScriptDialogRecord, ScriptDialogReply,
                                        ipc::kSyncCall>;
// moveTo, moveBy, resizeTo, resizeBy: the window's new outer bounds (width
// and height never negative). The embedder decides; nothing without one.
using RequestMoveResize = ipc::OneWayMethod<FrameHostChannel, 0x4C1D1051,
                                            WindowRectRecord>;
// clang-format on

}  // namespace frame_host_channel

namespace frame_control {

// clang-format off
// The screen and window geometry the page reads; sent when the page is made
// and after the embedder moved or resized its window for the page.
using UpdateScreenInfo = ipc::OneWayMethod<FrameControl, 0x4C1D0F50,
                                           ScreenInfoRecord>;
// clang-format on

}  // namespace frame_control

}  // namespace engine

#endif  // ENGINE_CONTENT_INTERFACES_FRAME_WINDOW_REQUESTS_H_

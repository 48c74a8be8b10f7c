// What the main process and a frame say to each other when a page is about
// to go: whether the page asks to stay (beforeunload), running its pagehide
// and unload handlers, and whether the document has a beforeunload listener
// at all (so that pages without one are closed or navigated at once).
// Methods of FrameControl (main process -> frame) and FrameHostChannel
// (frame -> main process).
#ifndef ENGINE_CONTENT_INTERFACES_FRAME_CLOSE_MESSAGES_H_
#define ENGINE_CONTENT_INTERFACES_FRAME_CLOSE_MESSAGES_H_

#include <cstdint>
#include <tuple>

#include "engine/content/interfaces/frame_control.h"
#include "engine/content/interfaces/frame_host_channel.h"
#include "engine/ipc/interface_method.h"
#include "engine/ipc/record_codec.h"

namespace engine {

// The main process asks the frame's document whether it may go.
struct BeforeUnloadDispatchRecord {
  // The main process's id of this question; the answer names it.
  int64_t dispatch_id = 0;
  static constexpr auto Fields() {
    return std::make_tuple(
        ipc::RecordField(&BeforeUnloadDispatchRecord::dispatch_id));
  }
};

// The document's answer: its beforeunload listeners ran.
struct BeforeUnloadAnswerRecord {
  int64_t dispatch_id = 0;
  // A listener prevented the event's default or gave it a return value.
  bool asks_to_stay = false;
  static constexpr auto Fields() {
    using R = BeforeUnloadAnswerRecord;
    return std::make_tuple(ipc::RecordField(&R::dispatch_id),
                           ipc::RecordField(&R::asks_to_stay));
  }
};

// The committed document of that navigation has a beforeunload listener
// (sent once per document, when its first one is added).
struct BeforeUnloadListenerRecord {
  int64_t navigation_id = 0;
  static constexpr auto Fields() {
    return std::make_tuple(
        ipc::RecordField(&BeforeUnloadListenerRecord::navigation_id));
  }
};

// The frame's document goes: its pagehide and unload handlers run.
struct PageUnloadRecord {
  static constexpr auto Fields() { return std::make_tuple(); }
};

struct PageUnloadReplyRecord {
  static constexpr auto Fields() { return std::make_tuple(); }
};

namespace frame_control {

// clang-format off
// Runs the document's beforeunload listeners; answered with
// FrameHostChannel.DidDispatchBeforeUnload (asks_to_stay false for the
// initial empty document and for a document already unloaded).
using DispatchBeforeUnload = ipc::OneWayMethod<FrameControl, 0x4C1D0FA0,
                                               BeforeUnloadDispatchRecord>;
// Fires pagehide and unload at the document's window (once per document:
// a document whose handlers ran already answers at once); answered after
// the handlers ran, so what they sent (console messages) comes first.
using Unload = ipc::CallMethod<FrameControl, 0x4C1D0FA1,
                                          PageUnloadRecord,
                                          PageUnloadReplyRecord>;
// clang-format on

}  // namespace frame_control

namespace frame_host_channel {

// clang-format off
// The answer to FrameControl.DispatchBeforeUnload. An answer to a question
// the main process did not ask is forged.
using DidDispatchBeforeUnload =
    ipc::OneWayMethod<FrameHostChannel, 0x4C1D10A0, BeforeUnloadAnswerRecord>;
// The committed document got its first beforeunload listener. A report for
// another document is ignored (it is gone already).
using DidAddBeforeUnloadListener =
    ipc::OneWayMethod<FrameHostChannel, 0x4C1D10A1, BeforeUnloadListenerRecord>;
// clang-format on

}  // namespace frame_host_channel

}  // namespace engine

#endif  // ENGINE_CONTENT_INTERFACES_FRAME_CLOSE_MESSAGES_H_

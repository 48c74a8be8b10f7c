// RendererIpcInterface: how a page's script talks to the application's main
// script. The renderer's IPC module calls it on an interface associated with
// its frame (asked for by kName through the frame's associated interfaces);
// in the main process a FrameMessageHandler per bound frame serves it and
// hands each call to the script-facing web contents of that frame.
//
// Every argument list is one structured-clone message (the bytes of the
// script values, read and checked in the main process when the event is
// built). The five methods keep their ids: a renderer built from this
// definition reaches the same methods whatever the order of the lines below.
#ifndef COMMON_API_RENDERER_IPC_INTERFACE_H_
#define COMMON_API_RENDERER_IPC_INTERFACE_H_

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "common/api/port_connector.h"
#include "engine/ipc/interface_method.h"
#include "engine/ipc/record_codec.h"

namespace vornelle {

struct RendererIpcInterface {
  static constexpr char kName[] = "vornelle.RendererIpc";
};

// A message on `channel`. `internal` is the sender's flag: the runtime's own
// messages carry it and it ends up on the emitted event.
struct RendererMessageParams {
  bool internal = false;
  std::string channel;
  // The arguments, serialised as one structured-clone message.
  std::vector<uint8_t> arguments;
  static constexpr auto Fields() {
    using R = RendererMessageParams;
    return std::make_tuple(engine::ipc::RecordField(&R::internal),
                           engine::ipc::RecordField(&R::channel),
                           engine::ipc::RecordField(&R::arguments));
  }
};

// The main script's answer to an invocation or a synchronous message: one
// structured-clone message (the reply channel's error object when the
// script dropped the call).
struct RendererReplyParams {
  std::vector<uint8_t> value;
  static constexpr auto Fields() {
    return std::make_tuple(
        engine::ipc::RecordField(&RendererReplyParams::value));
  }
};

// A value posted with the message ports it transfers.
struct RendererPortMessageParams {
  std::string channel;
  PortMessageRecord message;
  static constexpr auto Fields() {
    using R = RendererPortMessageParams;
    return std::make_tuple(engine::ipc::RecordField(&R::channel),
                           engine::ipc::RecordField(&R::message));
  }
};

// A message for the embedder's host of the page (a guest's embedder).
struct RendererHostMessageParams {
  std::string channel;
  std::vector<uint8_t> arguments;
  static constexpr auto Fields() {
    using R = RendererHostMessageParams;
    return std::make_tuple(engine::ipc::RecordField(&R::channel),
                           engine::ipc::RecordField(&R::arguments));
  }
};

namespace renderer_ipc {

// clang-format off
using SendMessage = engine::ipc::OneWayMethod<
    RendererIpcInterface, 0x31C1DB98, RendererMessageParams>;
using InvokeWithReply = engine::ipc::CallMethod<
    RendererIpcInterface, 0x6B49F957, RendererMessageParams,
    RendererReplyParams>;
using PostMessageWithPorts = engine::ipc::OneWayMethod<
    RendererIpcInterface, 0x1326DE7D, RendererPortMessageParams>;
// The renderer's thread waits for the answer.
using SendMessageSync = engine::ipc::CallMethod<
    RendererIpcInterface, 0x354700FB, RendererMessageParams,
    RendererReplyParams, engine::ipc::kSyncCall>;
using SendHostMessage = engine::ipc::OneWayMethod<
    RendererIpcInterface, 0x4CBA1DF1, RendererHostMessageParams>;
// clang-format on

}  // namespace renderer_ipc

}  // namespace vornelle

#endif  // COMMON_API_RENDERER_IPC_INTERFACE_H_

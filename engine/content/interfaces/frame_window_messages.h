// The messages of top-level windows a page opens and talks to: window.open
// (FrameHostChannel.CreateNewWindow, synchronous), a script-opened window
// closing itself, focus requests, and the messages between a window and its
// opener when they live in different renderers (routed through the main
// process). Methods of FrameHostChannel (frame -> main process) and
// FrameControl (main process -> frame).
#ifndef ENGINE_CONTENT_INTERFACES_FRAME_WINDOW_MESSAGES_H_
#define ENGINE_CONTENT_INTERFACES_FRAME_WINDOW_MESSAGES_H_

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "engine/content/interfaces/frame_control.h"
#include "engine/content/interfaces/frame_host_channel.h"
#include "engine/ipc/interface_method.h"
#include "engine/ipc/pending_receiver.h"
#include "engine/ipc/pending_remote.h"
#include "engine/ipc/record_codec.h"

namespace engine {

struct CreateNewWindowRecord {
  // The routing id of the frame asking (the frame whose channel carries the
  // request; anything else is forged).
  int32_t opener_routing_id = 0;
  // Absolute, resolved by the opener's document; "" for about:blank.
  std::string url;
  // The target name ("" or "_blank" for a new unnamed window).
  std::string frame_name;
  // The features argument as the page gave it.
  std::string raw_features;
  // Whether the page had transient user activation.
  bool user_gesture = false;
  // The features asked for "noopener" or "noreferrer": the new window gets
  // no opener and runs in a new renderer.
  bool opener_suppressed = false;
  static constexpr auto Fields() {
    using R = CreateNewWindowRecord;
    return std::make_tuple(
        ipc::RecordField(&R::opener_routing_id), ipc::RecordField(&R::url),
        ipc::RecordField(&R::frame_name), ipc::RecordField(&R::raw_features),
        ipc::RecordField(&R::user_gesture),
        ipc::RecordField(&R::opener_suppressed));
  }
};

enum class CreateNewWindowResult : int32_t {
  // No window was made (the embedder refused it).
  kRefused = 0,
  // A window in the opener's renderer: the reply holds its page.
  kCreated = 1,
  // A window in another renderer, which the opener cannot script.
  kCreatedWithoutScriptAccess = 2,
  kMaxValue = kCreatedWithoutScriptAccess,
};

struct CreateNewWindowReply {
  CreateNewWindowResult result = CreateNewWindowResult::kRefused;
  // For kCreated: the new page, as RendererControl.CreatePage gives one.
  int32_t page_routing_id = 0;
  int32_t main_frame_routing_id = 0;
  int32_t frame_tree_node_id = 0;
  uint64_t frame_token_high = 0;
  uint64_t frame_token_low = 0;
  ipc::PendingReceiver<FrameControl> frame;
  ipc::PendingRemote<FrameHostChannel> frame_host;
  static constexpr auto Fields() {
    using R = CreateNewWindowReply;
    return std::make_tuple(
        ipc::RecordField(&R::result), ipc::RecordField(&R::page_routing_id),
        ipc::RecordField(&R::main_frame_routing_id),
        ipc::RecordField(&R::frame_tree_node_id),
        ipc::RecordField(&R::frame_token_high),
        ipc::RecordField(&R::frame_token_low), ipc::RecordField(&R::frame),
        ipc::RecordField(&R::frame_host));
  }
};

struct WindowFocusRecord {
  // focus() when true, blur() when false.
  bool focus = true;
  static constexpr auto Fields() {
    return std::make_tuple(ipc::RecordField(&WindowFocusRecord::focus));
  }
};

struct WindowCloseRecord {
  static constexpr auto Fields() { return std::make_tuple(); }
};

// A message a window posts to its opener (or the opener to it) in another
// renderer.
struct RoutedMessageRecord {
  // The structured clone of the message, in the engine's serialiser format.
  std::vector<uint8_t> data;
  // The origin the sender requires of the receiving document, serialised;
  // "*" for any.
  std::string target_origin;
  static constexpr auto Fields() {
    using R = RoutedMessageRecord;
    return std::make_tuple(ipc::RecordField(&R::data),
                           ipc::RecordField(&R::target_origin));
  }
};

// A message delivered to a frame from a window in another renderer.
struct DeliveredMessageRecord {
  std::vector<uint8_t> data;
  // The sender's document origin, serialised ("null" for an opaque one).
  std::string source_origin;
  std::string target_origin;
  // The sender is this frame's opener; or, when not 0, the window (by its
  // main frame's node id) that this frame opened in another renderer.
  bool source_is_opener = false;
  int32_t source_window_id = 0;
  static constexpr auto Fields() {
    using R = DeliveredMessageRecord;
    return std::make_tuple(ipc::RecordField(&R::data),
                           ipc::RecordField(&R::source_origin),
                           ipc::RecordField(&R::target_origin),
                           ipc::RecordField(&R::source_is_opener),
                           ipc::RecordField(&R::source_window_id));
  }
};

// A window a frame opened in another renderer, by its main frame's node id
// (which the frame learnt as a message's source).
struct OpenedWindowRecord {
  int32_t window_id = 0;
  static constexpr auto Fields() {
    return std::make_tuple(ipc::RecordField(&OpenedWindowRecord::window_id));
  }
};

struct OpenedWindowMessageRecord {
  int32_t window_id = 0;
  RoutedMessageRecord message;
  static constexpr auto Fields() {
    using R = OpenedWindowMessageRecord;
    return std::make_tuple(ipc::RecordField(&R::window_id),
                           ipc::RecordField(&R::message));
  }
};

struct OpenedWindowNavigationRecord {
  int32_t window_id = 0;
  // Absolute, resolved by the asking document.
  std::string url;
  static constexpr auto Fields() {
    using R = OpenedWindowNavigationRecord;
    return std::make_tuple(ipc::RecordField(&R::window_id),
                           ipc::RecordField(&R::url));
  }
};

// A window in another renderer asks to navigate its opener.
struct OpenerNavigationRecord {
  // Absolute, resolved by the asking document.
  std::string url;
  static constexpr auto Fields() {
    return std::make_tuple(ipc::RecordField(&OpenerNavigationRecord::url));
  }
};

// What a window made in a renderer of its own knows of how it was made.
struct RemoteOpenerRecord {
  // A page's window.open made it (so its page may close it).
  bool opened_by_script = false;
  // It has an opener in another renderer (false: none, or the opener's
  // window went).
  bool has_opener = false;
  // The target name it was opened with ("" leaves the window's name as it
  // is).
  std::string window_name;
  static constexpr auto Fields() {
    using R = RemoteOpenerRecord;
    return std::make_tuple(ipc::RecordField(&R::opened_by_script),
                           ipc::RecordField(&R::has_opener),
                           ipc::RecordField(&R::window_name));
  }
};

namespace frame_host_channel {

// clang-format off
// window.open: the main process makes the window (or refuses) and answers
// before the page's script goes on.
using CreateNewWindow = ipc::CallMethod<FrameHostChannel, 0x4C1D1020,
                                        CreateNewWindowRecord,
                                        CreateNewWindowReply, ipc::kSyncCall>;
// A window opened by script closes itself (window.close()).
using CloseWindow = ipc::OneWayMethod<FrameHostChannel, 0x4C1D1021,
                                      WindowCloseRecord>;
// window.focus() / window.blur().
using FocusWindow = ipc::OneWayMethod<FrameHostChannel, 0x4C1D1022,
                                      WindowFocusRecord>;
// opener.postMessage() of a window whose opener is in another renderer.
using PostMessageToOpener = ipc::OneWayMethod<FrameHostChannel, 0x4C1D1023,
                                              RoutedMessageRecord>;
// Assigning or replacing opener.location from another renderer.
using NavigateOpener = ipc::OneWayMethod<FrameHostChannel, 0x4C1D1024,
                                         OpenerNavigationRecord>;
// The same, the other way: a frame posts to, closes or navigates a window it
// opened in another renderer.
using PostMessageToOpenedWindow =
    ipc::OneWayMethod<FrameHostChannel, 0x4C1D1025, OpenedWindowMessageRecord>;
using CloseOpenedWindow = ipc::OneWayMethod<FrameHostChannel, 0x4C1D1026,
                                            OpenedWindowRecord>;
using NavigateOpenedWindow =
    ipc::OneWayMethod<FrameHostChannel, 0x4C1D1027,
                      OpenedWindowNavigationRecord>;
// clang-format on

}  // namespace frame_host_channel

namespace frame_control {

// clang-format off
// The frame's window was opened by script in another renderer, and has (or
// no longer has) its opener there.
using SetRemoteOpener = ipc::OneWayMethod<FrameControl, 0x4C1D0F20,
                                          RemoteOpenerRecord>;
// A message from a window in another renderer, fired as a "message" event
// at this frame's window.
using DeliverMessage = ipc::OneWayMethod<FrameControl, 0x4C1D0F21,
                                         DeliveredMessageRecord>;
// A window this frame opened in another renderer went.
using OpenedWindowClosed = ipc::OneWayMethod<FrameControl, 0x4C1D0F22,
                                             OpenedWindowRecord>;
// clang-format on

}  // namespace frame_control

}  // namespace engine

#endif  // ENGINE_CONTENT_INTERFACES_FRAME_WINDOW_MESSAGES_H_

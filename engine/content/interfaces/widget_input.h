// Input to a page's widget and what comes back of it.
//
// WidgetInputHandler (main process to renderer): input events for the page's
// main frame widget, each with a sequence number. The renderer answers every
// event on WidgetInputHandlerHost, in the order the events came, with how
// the page handled it. The main process checks the answers: one for an event
// it did not send, or out of order, is a bad message ending the renderer.
//
// Both pipes are made by the main process and sent right after
// RendererControl.CreatePage in RendererControl.BindWidgetInput. A page's
// request for a context menu goes on its frame's FrameHostChannel
// (ShowContextMenu), checked there.
#ifndef ENGINE_CONTENT_INTERFACES_WIDGET_INPUT_H_
#define ENGINE_CONTENT_INTERFACES_WIDGET_INPUT_H_

#include <cstdint>
#include <string>
#include <tuple>

#include "engine/content/interfaces/frame_host_channel.h"
#include "engine/content/interfaces/renderer_control.h"
#include "engine/ipc/interface_method.h"
#include "engine/ipc/pending_receiver.h"
#include "engine/ipc/pending_remote.h"
#include "engine/ipc/record_codec.h"

namespace engine {

struct WidgetInputHandler {
  static constexpr char kName[] = "vornelle.content.WidgetInputHandler";
};

struct WidgetInputHandlerHost {
  static constexpr char kName[] = "vornelle.content.WidgetInputHandlerHost";
};

// How the page handled an input event.
enum class InputEventAckState : int32_t {
  // A listener prevented its default, or its default action ran (focus
  // moved, a field's text changed).
  kConsumed = 0,
  // The page saw it and left it alone.
  kNotConsumed = 1,
  // There was nothing to give it to (no document to dispatch at).
  kNoConsumerExists = 2,
  kMaxValue = kNoConsumerExists,
};

// One input event (input_event.h's forms in one record; the fields of the
// other forms stay zero).
struct InputEventRecord {
  // Counts up from 1 per widget; the ack names it.
  uint64_t sequence = 0;
  int32_t type = -1;  // InputEvent::Type
  int32_t modifiers = 0;
  // Mouse and wheel, in the widget's coordinates and the screen's.
  int32_t button = -1;
  int32_t click_count = 0;
  float x = 0;
  float y = 0;
  float screen_x = 0;
  float screen_y = 0;
  float delta_x = 0;
  float delta_y = 0;
  uint8_t delta_unit = 1;  // MouseWheelEvent::DeltaUnit
  // Keyboard.
  int32_t windows_key_code = 0;
  uint32_t dom_code = 0;
  uint32_t dom_key = 0;
  std::u16string text;
  static constexpr auto Fields() {
    using R = InputEventRecord;
    return std::make_tuple(
        ipc::RecordField(&R::sequence), ipc::RecordField(&R::type),
        ipc::RecordField(&R::modifiers), ipc::RecordField(&R::button),
        ipc::RecordField(&R::click_count), ipc::RecordField(&R::x),
        ipc::RecordField(&R::y), ipc::RecordField(&R::screen_x),
        ipc::RecordField(&R::screen_y), ipc::RecordField(&R::delta_x),
        ipc::RecordField(&R::delta_y), ipc::RecordField(&R::delta_unit),
        ipc::RecordField(&R::windows_key_code), ipc::RecordField(&R::dom_code),
        ipc::RecordField(&R::dom_key), ipc::RecordField(&R::text));
  }
};

struct ImeCommitTextRecord {
  std::u16string text;
  static constexpr auto Fields() {
    return std::make_tuple(ipc::RecordField(&ImeCommitTextRecord::text));
  }
};

struct InputEventAckRecord {
  uint64_t sequence = 0;
  int32_t type = -1;  // the event's, as sent
  InputEventAckState state = InputEventAckState::kNotConsumed;
  static constexpr auto Fields() {
    using R = InputEventAckRecord;
    return std::make_tuple(ipc::RecordField(&R::sequence),
                           ipc::RecordField(&R::type),
                           ipc::RecordField(&R::state));
  }
};

struct BindWidgetInputRecord {
  // The page (RendererControl.CreatePage) whose widget this is.
  int32_t page_routing_id = 0;
  ipc::PendingReceiver<WidgetInputHandler> handler;
  ipc::PendingRemote<WidgetInputHandlerHost> host;
  static constexpr auto Fields() {
    using R = BindWidgetInputRecord;
    return std::make_tuple(ipc::RecordField(&R::page_routing_id),
                           ipc::RecordField(&R::handler),
                           ipc::RecordField(&R::host));
  }
};

// What a page's context menu is for. Checked by the main process: the link
// URL, when there is one, must parse; texts are cut to a bound.
struct ContextMenuRecord {
  // The committed document's navigation the request belongs to.
  int64_t navigation_id = 0;
  // In the widget's coordinates.
  int32_t x = 0;
  int32_t y = 0;
  // The target's or its nearest <a href> ancestor's link, absolute; "" when
  // none.
  std::string link_url;
  // UTF-8.
  std::string link_text;
  bool is_editable = false;
  // The focused field's selected text, UTF-8.
  std::string selection_text;
  static constexpr auto Fields() {
    using R = ContextMenuRecord;
    return std::make_tuple(
        ipc::RecordField(&R::navigation_id), ipc::RecordField(&R::x),
        ipc::RecordField(&R::y), ipc::RecordField(&R::link_url),
        ipc::RecordField(&R::link_text), ipc::RecordField(&R::is_editable),
        ipc::RecordField(&R::selection_text));
  }
};

namespace widget_input_handler {

// clang-format off
// An input event for the page; answered by InputEventAck.
using HandleInputEvent = ipc::OneWayMethod<WidgetInputHandler, 0x4C1D2301,
                                           InputEventRecord>;
// Text an input method committed: inserted at the focused field's selection.
using ImeCommitText = ipc::OneWayMethod<WidgetInputHandler, 0x4C1D2302,
                                        ImeCommitTextRecord>;
// clang-format on

}  // namespace widget_input_handler

namespace widget_input_handler_host {

// clang-format off
// How the page handled the event `sequence`.
using InputEventAck = ipc::OneWayMethod<WidgetInputHandlerHost, 0x4C1D2381,
                                        InputEventAckRecord>;
// clang-format on

}  // namespace widget_input_handler_host

namespace renderer_control {

// clang-format off
// The input pipes of a page made by CreatePage.
using BindWidgetInput = ipc::OneWayMethod<RendererControl, 0x4C1D0E30,
                                          BindWidgetInputRecord>;
// clang-format on

}  // namespace renderer_control

namespace frame_host_channel {

// clang-format off
// The page asked for a context menu (a contextmenu event nobody prevented).
using ShowContextMenu = ipc::OneWayMethod<FrameHostChannel, 0x4C1D1030,
                                          ContextMenuRecord>;
// clang-format on

}  // namespace frame_host_channel

}  // namespace engine

#endif  // ENGINE_CONTENT_INTERFACES_WIDGET_INPUT_H_

// What the main process asks of a frame's document for the page commands of
// a web contents: find in page (counting the matches of a text in the
// document's text, selecting one, ending the search), moving the focused
// field's selection, copying an image's source; and the frame's report that
// an element of its document took focus (the contents' focused frame).
// Methods of FrameControl (main process -> frame) and FrameHostChannel
// (frame -> main process).
#ifndef ENGINE_CONTENT_INTERFACES_FRAME_COMMAND_MESSAGES_H_
#define ENGINE_CONTENT_INTERFACES_FRAME_COMMAND_MESSAGES_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <tuple>

#include "engine/content/interfaces/frame_control.h"
#include "engine/content/interfaces/frame_host_channel.h"
#include "engine/ipc/interface_method.h"
#include "engine/ipc/record_codec.h"

namespace engine {

// The longest text a search looks for, in UTF-8 bytes; the main process
// sends none longer.
inline constexpr size_t kMaxFindTextBytes = 4096;
// The most matches a frame counts; a reply above it is forged.
inline constexpr int32_t kMaxFindMatchesPerFrame = 1 << 20;

// Count the matches of `text` in the text of the frame's document (its text
// nodes in tree order, read as one run; script and style text left out).
// Matches do not overlap; without `match_case` ASCII letters compare in
// either case. The frame forgets any match it had selected.
struct FindInFrameRecord {
  // The main process's id of the search; the reply names it.
  int32_t request_id = 0;
  std::string text;
  bool match_case = false;
  static constexpr auto Fields() {
    using R = FindInFrameRecord;
    return std::make_tuple(ipc::RecordField(&R::request_id),
                           ipc::RecordField(&R::text),
                           ipc::RecordField(&R::match_case));
  }
};

struct FindInFrameReplyRecord {
  int32_t request_id = 0;
  // 0 to kMaxFindMatchesPerFrame.
  int32_t matches = 0;
  // The frame's count is complete (always true: a frame counts at once).
  bool final_update = false;
  static constexpr auto Fields() {
    using R = FindInFrameReplyRecord;
    return std::make_tuple(ipc::RecordField(&R::request_id),
                           ipc::RecordField(&R::matches),
                           ipc::RecordField(&R::final_update));
  }
};

// Select match `index` (0-based, in the frame's own count) of the search
// `request_id`; an index out of range, or another search, selects nothing.
struct SelectFindMatchRecord {
  int32_t request_id = 0;
  int32_t index = 0;
  static constexpr auto Fields() {
    using R = SelectFindMatchRecord;
    return std::make_tuple(ipc::RecordField(&R::request_id),
                           ipc::RecordField(&R::index));
  }
};

// What ending a search does with the selected match.
enum class StopFindAction : int32_t {
  // The match is no longer selected.
  kClearSelection = 0,
  // The match stays selected.
  kKeepSelection = 1,
  // The match's element is activated: the nearest focusable element
  // holding it takes focus and is clicked (a link is followed).
  kActivateSelection = 2,
  kMaxValue = kActivateSelection,
};

struct StopFindingRecord {
  StopFindAction action = StopFindAction::kClearSelection;
  static constexpr auto Fields() {
    return std::make_tuple(ipc::RecordField(&StopFindingRecord::action));
  }
};

// Moves the ends of the focused field's selection by these numbers of
// UTF-16 units (negative: towards the start), each kept inside the value;
// an end moved past the other takes it along.
struct AdjustSelectionRecord {
  int32_t start_adjust = 0;
  int32_t end_adjust = 0;
  static constexpr auto Fields() {
    using R = AdjustSelectionRecord;
    return std::make_tuple(ipc::RecordField(&R::start_adjust),
                           ipc::RecordField(&R::end_adjust));
  }
};

// Copies the source URL (absolute) of the image element where input at
// this point lands (no hit test: the focused element, else the body, else
// the document element; that element or the first <img> inside it) to the
// clipboard as text. Nothing when there is no image with a source.
struct CopyImageAtRecord {
  int32_t x = 0;
  int32_t y = 0;
  static constexpr auto Fields() {
    using R = CopyImageAtRecord;
    return std::make_tuple(ipc::RecordField(&R::x), ipc::RecordField(&R::y));
  }
};

// An element of the frame's committed document took focus.
struct FrameFocusedRecord {
  static constexpr auto Fields() { return std::make_tuple(); }
};

// Why the main process refuses a frame's answer to the search
// `request_id` (another search's id, a count out of range, a count that is
// not final), or null when it takes it.
const char* FindInFrameReplyFault(int32_t request_id,
                                  const FindInFrameReplyRecord& reply);

namespace frame_control {

// clang-format off
using FindInFrame = ipc::CallMethod<FrameControl, 0x4C1D5201,
                                    FindInFrameRecord, FindInFrameReplyRecord>;
using SelectFindMatch = ipc::OneWayMethod<FrameControl, 0x4C1D5202,
                                          SelectFindMatchRecord>;
using StopFinding = ipc::OneWayMethod<FrameControl, 0x4C1D5203,
                                      StopFindingRecord>;
using AdjustSelection = ipc::OneWayMethod<FrameControl, 0x4C1D5204,
                                          AdjustSelectionRecord>;
using CopyImageAt = ipc::OneWayMethod<FrameControl, 0x4C1D5205,
                                      CopyImageAtRecord>;
// clang-format on

}  // namespace frame_control

namespace frame_host_channel {

// clang-format off
// A report for a document that is not the frame's committed one is
// ignored.
using DidFocusFrame = ipc::OneWayMethod<FrameHostChannel, 0x4C1D5280,
                                        FrameFocusedRecord>;
// clang-format on

}  // namespace frame_host_channel

}  // namespace engine

#endif  // ENGINE_CONTENT_INTERFACES_FRAME_COMMAND_MESSAGES_H_

// FrameControl: what the main process asks of one frame in a renderer. Its
// pipe is made by the main process and sent in RendererControl.CreatePage;
// the renderer serves it on its main thread.
#ifndef ENGINE_CONTENT_INTERFACES_FRAME_CONTROL_H_
#define ENGINE_CONTENT_INTERFACES_FRAME_CONTROL_H_

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "engine/content/interfaces/frame_page_requests.h"
#include "engine/content/interfaces/subresource_loader_channel.h"
#include "engine/ipc/data_pipe.h"
#include "engine/ipc/interface_method.h"
#include "engine/ipc/pending_remote.h"
#include "engine/ipc/record_codec.h"
#include "engine/ipc/scoped_endpoint.h"

namespace engine {

struct FrameControl {
  static constexpr char kName[] = "vornelle.content.FrameControl";
};

struct CommitNavigationRecord {
  // The browser's id of the navigation; the frame's reports name it.
  int64_t navigation_id = 0;
  std::string url;
  // The new document's origin, serialised ("null" for an opaque one).
  std::string origin;
  int32_t http_status = 0;
  std::string method = "GET";
  // From the response head: lower-case MIME type and the charset as given
  // ("" when none: the document's <meta charset> or UTF-8 decides).
  std::string mime_type;
  std::string charset;
  // The body, closed after its last byte.
  ipc::DataPipeConsumer body;
  // Where the document's sub-resources load from.
  ipc::PendingRemote<SubresourceLoaderChannel> subresource_loader;
  // The entry's saved page state (page_state.h; empty for a new entry), and
  // where the entry stands in the page's history once it commits: its index
  // and the number of entries (history.length).
  std::string page_state;
  int32_t history_index = 0;
  int32_t history_length = 1;
  // What the new document's navigator says (its user agent follows the
  // entry's override).
  NavigatorInfoRecord navigator;
  static constexpr auto Fields() {
    using R = CommitNavigationRecord;
    return std::make_tuple(
        ipc::RecordField(&R::navigation_id), ipc::RecordField(&R::url),
        ipc::RecordField(&R::origin), ipc::RecordField(&R::http_status),
        ipc::RecordField(&R::method), ipc::RecordField(&R::mime_type),
        ipc::RecordField(&R::charset), ipc::RecordField(&R::body),
        ipc::RecordField(&R::subresource_loader),
        ipc::RecordField(&R::page_state),
        ipc::RecordField(&R::history_index),
        ipc::RecordField(&R::history_length), ipc::RecordField(&R::navigator));
  }
};

struct CommitFailedNavigationRecord {
  int64_t navigation_id = 0;
  std::string url;
  // The negative net error the navigation failed with.
  int32_t net_error = 0;
  NavigatorInfoRecord navigator;
  static constexpr auto Fields() {
    using R = CommitFailedNavigationRecord;
    return std::make_tuple(
        ipc::RecordField(&R::navigation_id), ipc::RecordField(&R::url),
        ipc::RecordField(&R::net_error), ipc::RecordField(&R::navigator));
  }
};

// A script the main process runs in the frame's current document.
struct ExecuteScriptRecord {
  // 0 is the page's own world; isolated worlds have ids above 0.
  int32_t world_id = 0;
  std::string source;
  // Whether the reply carries the script's completion value.
  bool want_result = false;
  // Whether the frame gets transient user activation for the script.
  bool user_gesture = false;
  // Whether a returned promise is awaited (its settled value is the result).
  bool await_promise = true;
  static constexpr auto Fields() {
    using R = ExecuteScriptRecord;
    return std::make_tuple(
        ipc::RecordField(&R::world_id), ipc::RecordField(&R::source),
        ipc::RecordField(&R::want_result), ipc::RecordField(&R::user_gesture),
        ipc::RecordField(&R::await_promise));
  }
};

struct ExecuteScriptReplyRecord {
  // False when the script threw, its promise rejected or its value could not
  // be cloned; `error` then says what ("Name: message").
  bool succeeded = false;
  std::string error;
  // With `want_result` and success: the value as a structured-clone message
  // (the envelope byte 0xFF first); empty otherwise.
  std::vector<uint8_t> value;
  static constexpr auto Fields() {
    using R = ExecuteScriptReplyRecord;
    return std::make_tuple(ipc::RecordField(&R::succeeded),
                           ipc::RecordField(&R::error),
                           ipc::RecordField(&R::value));
  }
};

// A move through the history to another entry of the committed document.
struct CommitSameDocumentNavigationRecord {
  // The browser's id of this move; the frame's report names it.
  int64_t navigation_id = 0;
  // The navigation that committed the document the move is for; a frame
  // showing another document by now ignores the move.
  int64_t document_navigation_id = 0;
  std::string url;
  // The entry's page state (page_state.h).
  std::string page_state;
  int32_t history_index = 0;
  int32_t history_length = 1;
  static constexpr auto Fields() {
    using R = CommitSameDocumentNavigationRecord;
    return std::make_tuple(ipc::RecordField(&R::navigation_id),
                           ipc::RecordField(&R::document_navigation_id),
                           ipc::RecordField(&R::url),
                           ipc::RecordField(&R::page_state),
                           ipc::RecordField(&R::history_index),
                           ipc::RecordField(&R::history_length));
  }
};

// An editing command for the focused text field of the frame's document:
// "undo", "redo", "cut", "copy", "paste", "pasteAndMatchStyle", "delete",
// "selectAll", "unselect", "replace" and "insertText" (these two with
// `text`); for a text field also "replaceMisspelling" (`text` for the
// selection, else for the word at the caret), "deleteForward", "moveToStart"
// and "moveToEnd". Other names do nothing.
struct EditCommandRecord {
  std::string command;
  std::string text;
  static constexpr auto Fields() {
    return std::make_tuple(ipc::RecordField(&EditCommandRecord::command),
                           ipc::RecordField(&EditCommandRecord::text));
  }
};

namespace frame_control {

// clang-format off
// Replaces the frame's document with the response's.
using CommitNavigation = ipc::OneWayMethod<FrameControl, 0x4C1D0F01,
                                           CommitNavigationRecord>;
// Replaces the frame's document with the error document of `net_error`.
using CommitFailedNavigation = ipc::OneWayMethod<FrameControl, 0x4C1D0F02,
                                                 CommitFailedNavigationRecord>;
// Runs a script in a world of the current document; answered once it ran
// (and its promise settled, when awaited). A document that goes first
// drops the reply.
using ExecuteScript = ipc::CallMethod<FrameControl, 0x4C1D0F80,
                                      ExecuteScriptRecord,
                                      ExecuteScriptReplyRecord>;
// Shows another entry of the committed document: its URL and history state,
// then popstate (and hashchange when the fragment changed); reported back
// with FrameHostChannel.DidCommitSameDocumentNavigation.
using CommitSameDocumentNavigation =
    ipc::OneWayMethod<FrameControl, 0x4C1D0F10,
                      CommitSameDocumentNavigationRecord>;
// Runs an editing command (EditCommandRecord) in the focused field.
using ExecuteEditCommand = ipc::OneWayMethod<FrameControl, 0x4C1D0FE0,
                                             EditCommandRecord>;
// clang-format on

}  // namespace frame_control

}  // namespace engine

#endif  // ENGINE_CONTENT_INTERFACES_FRAME_CONTROL_H_

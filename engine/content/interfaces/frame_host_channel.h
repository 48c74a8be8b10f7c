// FrameHostChannel: what a renderer's frame tells the main process. One pipe
// per frame, made by the main process and sent in RendererControl.CreatePage;
// the main process serves it on its UI thread and checks every report against
// the frame's state (a report that does not fit is a bad message that ends
// the renderer).
#ifndef ENGINE_CONTENT_INTERFACES_FRAME_HOST_CHANNEL_H_
#define ENGINE_CONTENT_INTERFACES_FRAME_HOST_CHANNEL_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>

#include "engine/content/interfaces/child_process_control.h"
#include "engine/ipc/interface_method.h"
#include "engine/ipc/record_codec.h"
#include "engine/ipc/scoped_endpoint.h"

namespace engine {

struct FrameHostChannel {
  static constexpr char kName[] = "vornelle.content.FrameHostChannel";
};

// The levels of a page's console messages.
enum class ConsoleMessageLevel : int32_t {
  kVerbose = 0,  // console.debug
  kInfo = 1,     // console.log, console.info
  kWarning = 2,  // console.warn
  kError = 3,    // console.error, uncaught errors
  kMaxValue = kError,
};

// The layout milestones of a document (there is no layout: they mark the
// points where one would be reached).
enum class MeaningfulLayoutKind : int32_t {
  kVisuallyNonEmpty = 0,  // first text, control, image or frame in the body
  kFinishedParsing = 1,
  kFinishedLoading = 2,
  kMaxValue = kFinishedLoading,
};

struct DidCommitNavigationRecord {
  // The browser's id of the navigation the frame committed.
  int64_t navigation_id = 0;
  std::string url;
  // The document's origin, serialised ("null" for an opaque one).
  std::string origin;
  int32_t http_status = 0;
  std::string method;
  static constexpr auto Fields() {
    using R = DidCommitNavigationRecord;
    return std::make_tuple(
        ipc::RecordField(&R::navigation_id), ipc::RecordField(&R::url),
        ipc::RecordField(&R::origin), ipc::RecordField(&R::http_status),
        ipc::RecordField(&R::method));
  }
};

struct BeginNavigationRecord {
  // Absolute, resolved by the document.
  std::string url;
  // The new document takes the current entry's place (location.replace).
  bool should_replace_entry = false;
  // "GET", or "POST" for a form submitted with that method (http and
  // https URLs only).
  std::string method = "GET";
  // A POST's body and its Content-Type; both empty for a GET.
  std::string body;
  std::string content_type;
  // An <iframe srcdoc>'s text, the document a sub-frame's navigation to
  // about:srcdoc shows (at most kMaxSrcdocBytes); or the HTML document of
  // an object URL of the parent's origin a sub-frame navigates to. Absent
  // for every other navigation.
  std::optional<std::string> srcdoc;
  static constexpr auto Fields() {
    using R = BeginNavigationRecord;
    return std::make_tuple(
        ipc::RecordField(&R::url), ipc::RecordField(&R::should_replace_entry),
        ipc::RecordField(&R::method), ipc::RecordField(&R::body),
        ipc::RecordField(&R::content_type),
        ipc::RecordField(&R::srcdoc, /*min_version=*/1));
  }
};

// The largest srcdoc text a frame shows. The renderer does not navigate a
// frame whose srcdoc is longer, so only a forged record carries one.
inline constexpr size_t kMaxSrcdocBytes = 4 * 1024 * 1024;

// The committed document changed its URL or history state in place.
struct DidCommitSameDocumentNavigationRecord {
  // The navigation that committed the document.
  int64_t document_navigation_id = 0;
  // The browser's id of the history move this commits
  // (FrameControl.CommitSameDocumentNavigation); 0 for the page's own
  // (a fragment, pushState, replaceState).
  int64_t navigation_id = 0;
  // Absolute; one the document's URL may become (same_document_url.h).
  std::string url;
  // The entry's page state (page_state.h), opaque to the main process.
  std::string page_state;
  // The page's own navigation takes the current entry's place
  // (replaceState) rather than adding one.
  bool should_replace_entry = false;
  static constexpr auto Fields() {
    using R = DidCommitSameDocumentNavigationRecord;
    return std::make_tuple(ipc::RecordField(&R::document_navigation_id),
                           ipc::RecordField(&R::navigation_id),
                           ipc::RecordField(&R::url),
                           ipc::RecordField(&R::page_state),
                           ipc::RecordField(&R::should_replace_entry));
  }
};

struct HistoryOffsetRecord {
  // Entries to move by: negative back, positive forward, 0 a reload.
  int32_t offset = 0;
  static constexpr auto Fields() {
    return std::make_tuple(ipc::RecordField(&HistoryOffsetRecord::offset));
  }
};

struct FrameLoadRecord {
  // The navigation whose document the report is about.
  int64_t navigation_id = 0;
  static constexpr auto Fields() {
    return std::make_tuple(ipc::RecordField(&FrameLoadRecord::navigation_id));
  }
};

struct FrameTitleRecord {
  int64_t navigation_id = 0;
  std::string title;  // UTF-8
  static constexpr auto Fields() {
    return std::make_tuple(ipc::RecordField(&FrameTitleRecord::navigation_id),
                           ipc::RecordField(&FrameTitleRecord::title));
  }
};

struct ConsoleMessageRecord {
  ConsoleMessageLevel level = ConsoleMessageLevel::kInfo;
  std::string text;  // UTF-8
  int32_t line = 0;  // 1-based; 0 when unknown
  std::string source;
  static constexpr auto Fields() {
    using R = ConsoleMessageRecord;
    return std::make_tuple(ipc::RecordField(&R::level),
                           ipc::RecordField(&R::text),
                           ipc::RecordField(&R::line),
                           ipc::RecordField(&R::source));
  }
};

struct MeaningfulLayoutRecord {
  int64_t navigation_id = 0;
  MeaningfulLayoutKind kind = MeaningfulLayoutKind::kFinishedParsing;
  static constexpr auto Fields() {
    return std::make_tuple(
        ipc::RecordField(&MeaningfulLayoutRecord::navigation_id),
        ipc::RecordField(&MeaningfulLayoutRecord::kind));
  }
};

struct InterfaceRequestRecord {
  // The interface's name (its kName).
  std::string name;
  // The end the main process binds to the interface, or closes when the
  // frame is not given it.
  ipc::ScopedEndpoint end;
  static constexpr auto Fields() {
    return std::make_tuple(ipc::RecordField(&InterfaceRequestRecord::name),
                           ipc::RecordField(&InterfaceRequestRecord::end));
  }
};

namespace frame_host_channel {

// clang-format off
// The frame committed the navigation, before it parsed a byte of the body.
using DidCommitNavigation = ipc::OneWayMethod<FrameHostChannel, 0x4C1D1001,
                                              DidCommitNavigationRecord>;
// DOMContentLoaded of the committed document has run.
using DocumentReady = ipc::OneWayMethod<FrameHostChannel, 0x4C1D1002,
                                        FrameLoadRecord>;
// The load event of the committed document has run.
using DidFinishLoad = ipc::OneWayMethod<FrameHostChannel, 0x4C1D1003,
                                        FrameLoadRecord>;
// The document's title changed.
using UpdateTitle = ipc::OneWayMethod<FrameHostChannel, 0x4C1D1004,
                                      FrameTitleRecord>;
// A console message of the page (or an uncaught error).
using AddConsoleMessage = ipc::OneWayMethod<FrameHostChannel, 0x4C1D1005,
                                            ConsoleMessageRecord>;
// A layout milestone of the committed document.
using DidMeaningfulLayout = ipc::OneWayMethod<FrameHostChannel, 0x4C1D1006,
                                              MeaningfulLayoutRecord>;
// The page asks to navigate the frame (location, links). The main process
// decides; a file: URL from a document that is not itself a file is refused
// by the renderer, so the main process treats it as forged.
using BeginNavigation = ipc::OneWayMethod<FrameHostChannel, 0x4C1D1007,
                                          BeginNavigationRecord>;
// The frame asks for an interface of the main process by name (a name that
// is no interface name, or no end, is a bad message).
using GetInterface = ipc::OneWayMethod<FrameHostChannel, 0x4C1D1070,
                                       InterfaceRequestRecord>;
// The same for the interfaces associated with the frame (pipes on the same
// channel, which keep their order with the frame's other messages).
using GetAssociatedInterface = ipc::OneWayMethod<FrameHostChannel, 0x4C1D1071,
                                                 InterfaceRequestRecord>;
// The committed document changed its URL or history state in place. A URL
// the document may not take, or a report for another document, is forged.
using DidCommitSameDocumentNavigation =
    ipc::OneWayMethod<FrameHostChannel, 0x4C1D1010,
                      DidCommitSameDocumentNavigationRecord>;
// The page asks to move through its history (history.back, forward, go,
// location.reload); the main process decides, and a move out of range does
// nothing.
using GoToHistoryOffset = ipc::OneWayMethod<FrameHostChannel, 0x4C1D1011,
                                            HistoryOffsetRecord>;
// clang-format on

}  // namespace frame_host_channel

}  // namespace engine

#endif  // ENGINE_CONTENT_INTERFACES_FRAME_HOST_CHANNEL_H_

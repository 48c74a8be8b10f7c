// FramePageRequests: what a page's navigator, clipboard, Notification and
// fullscreen members ask of the main process for one frame. The renderer
// binds it with RendererFrame::GetAssociatedBrowserInterface; the main
// process serves it (render_frame_host_page_requests.cc) and decides every
// request itself: user activation is the main process's own record of the
// input it sent the frame, never the renderer's word.
#ifndef ENGINE_CONTENT_INTERFACES_FRAME_PAGE_REQUESTS_H_
#define ENGINE_CONTENT_INTERFACES_FRAME_PAGE_REQUESTS_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "engine/ipc/interface_method.h"
#include "engine/ipc/record_codec.h"

namespace engine {

struct FramePageRequests {
  static constexpr char kName[] = "vornelle.content.FramePageRequests";
};

// The longest text a page writes to the clipboard in one call (UTF-8
// bytes); the renderer refuses longer ones, so a longer one is forged.
inline constexpr size_t kMaxPageClipboardTextBytes = 16u << 20;
// The longest notification title or body a renderer sends (UTF-8 bytes).
inline constexpr size_t kMaxNotificationTextBytes = 64 * 1024;

struct PageRequestEmptyRecord {
  static constexpr auto Fields() { return std::make_tuple(); }
};

// The notification permission of the page's origin: "default", "granted"
// or "denied" as the page sees them.
enum class PageNotificationPermission : int32_t {
  kDefault = 0,
  kGranted = 1,
  kDenied = 2,
  kMaxValue = kDenied,
};

// What navigator reports: the user agent the main process sends in the
// page's requests, and the languages in order of preference; and what
// Notification.permission reports until a requestPermission answer says
// otherwise.
struct NavigatorInfoRecord {
  std::string user_agent;
  std::vector<std::string> languages;
  PageNotificationPermission notification_permission =
      PageNotificationPermission::kDenied;
  static constexpr auto Fields() {
    using R = NavigatorInfoRecord;
    return std::make_tuple(ipc::RecordField(&R::user_agent),
                           ipc::RecordField(&R::languages),
                           ipc::RecordField(&R::notification_permission));
  }
};

struct PageClipboardTextRecord {
  std::string text;  // UTF-8
  static constexpr auto Fields() {
    return std::make_tuple(ipc::RecordField(&PageClipboardTextRecord::text));
  }
};

// The answer to a request: whether it was allowed, and for a clipboard
// read the text (UTF-8).
struct PageRequestReply {
  bool allowed = false;
  std::string text;
  static constexpr auto Fields() {
    return std::make_tuple(ipc::RecordField(&PageRequestReply::allowed),
                           ipc::RecordField(&PageRequestReply::text));
  }
};

// A page's notification: shown only when the main process has a
// notification service to show it with.
struct PageNotificationRecord {
  std::string title;
  std::string body;
  std::string tag;
  static constexpr auto Fields() {
    using R = PageNotificationRecord;
    return std::make_tuple(ipc::RecordField(&R::title),
                           ipc::RecordField(&R::body),
                           ipc::RecordField(&R::tag));
  }
};

struct PageNotificationPermissionReply {
  PageNotificationPermission permission = PageNotificationPermission::kDenied;
  static constexpr auto Fields() {
    return std::make_tuple(
        ipc::RecordField(&PageNotificationPermissionReply::permission));
  }
};

namespace frame_page_requests {

// clang-format off
// navigator.clipboard.writeText / readText: allowed with transient user
// activation or the embedder's permission; the answer resolves or rejects
// the page's promise.
using WriteClipboardText =
    ipc::CallMethod<FramePageRequests, 0x4C1D3B01, PageClipboardTextRecord,
                    PageRequestReply>;
using ReadClipboardText =
    ipc::CallMethod<FramePageRequests, 0x4C1D3B02, PageRequestEmptyRecord,
                    PageRequestReply>;
// element.requestFullscreen(): allowed only with transient user activation
// in a committed document, and when the embedder agrees.
using EnterFullscreen =
    ipc::CallMethod<FramePageRequests, 0x4C1D3B03, PageRequestEmptyRecord,
                    PageRequestReply>;
// document.exitFullscreen(), or the fullscreen element left the document.
using ExitFullscreen =
    ipc::OneWayMethod<FramePageRequests, 0x4C1D3B04, PageRequestEmptyRecord>;
// Notification.requestPermission (Notification.permission comes with the
// frame's navigator facts). 0x4C1D3B05 is retired.
using RequestNotificationPermission =
    ipc::CallMethod<FramePageRequests, 0x4C1D3B06, PageRequestEmptyRecord,
                    PageNotificationPermissionReply>;
// new Notification(...): `allowed` false fires the notification's "error".
using ShowNotification =
    ipc::CallMethod<FramePageRequests, 0x4C1D3B07, PageNotificationRecord,
                    PageRequestReply>;
// clang-format on

}  // namespace frame_page_requests

}  // namespace engine

#endif  // ENGINE_CONTENT_INTERFACES_FRAME_PAGE_REQUESTS_H_

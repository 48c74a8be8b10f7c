// What a page reports or asks of its embedder beyond navigator and the
// clipboard, on FramePageRequests (frame_page_requests.h): the cursor its
// content shows, the size its content would like, a protocol handler it
// registers or removes, persistent storage for its origin and its badge.
// Pages have no road to most of these in this engine: the records come from
// a renderer that sends them unasked (so the main process checks each as it
// checks any other) or from ContentTestApi::FirePageRequest.
#ifndef ENGINE_CONTENT_INTERFACES_FRAME_PAGE_HOOKS_H_
#define ENGINE_CONTENT_INTERFACES_FRAME_PAGE_HOOKS_H_

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "engine/content/interfaces/frame_page_requests.h"
#include "engine/ipc/interface_method.h"
#include "engine/ipc/record_codec.h"

namespace engine {

// The engine's cursor types run from kCursorTypeFirst to kCursorTypeLast; a
// record may carry any value (an unknown one shows the default cursor).
// kCursorTypeCustom is the one with a bitmap of its own.
inline constexpr int32_t kCursorTypeFirst = -1;
inline constexpr int32_t kCursorTypeLast = 53;
inline constexpr int32_t kCursorTypeCustom = 45;
// A custom cursor's bitmap is at most this many pixels on a side.
inline constexpr int32_t kMaxCustomCursorSide = 1024;
// Its scale factor lies in (0, kMaxCustomCursorScale].
inline constexpr float kMaxCustomCursorScale = 16.0f;

// The cursor over the page. For kCursorTypeCustom: a bitmap of width by
// height pixels (32-bit, the engine's native order, premultiplied, rows
// packed), its scale factor and its hotspot in bitmap pixels. Other types
// carry no bitmap.
struct PageCursor {
  int32_t type = 0;
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> pixels;
  float scale = 1.0f;
  int32_t hotspot_x = 0;
  int32_t hotspot_y = 0;
  static constexpr auto Fields() {
    using R = PageCursor;
    return std::make_tuple(
        ipc::RecordField(&R::type), ipc::RecordField(&R::width),
        ipc::RecordField(&R::height), ipc::RecordField(&R::pixels),
        ipc::RecordField(&R::scale), ipc::RecordField(&R::hotspot_x),
        ipc::RecordField(&R::hotspot_y));
  }
};

// Whether the main process takes `cursor` from a renderer: a bitmap only on
// the custom type, whose byte count must be width * height * 4 (a negative
// side counts as 0, an empty bitmap is allowed) with sides of at most
// kMaxCustomCursorSide, a finite scale in (0, kMaxCustomCursorScale] and a
// hotspot inside the bitmap (or at 0, 0 for an empty one).
inline bool IsAcceptablePageCursor(const PageCursor& cursor) {
  if (cursor.type != kCursorTypeCustom)
    return cursor.pixels.empty();
  if (cursor.width > kMaxCustomCursorSide ||
      cursor.height > kMaxCustomCursorSide) {
    return false;
  }
  const size_t width = cursor.width > 0 ? static_cast<size_t>(cursor.width) : 0;
  const size_t height =
      cursor.height > 0 ? static_cast<size_t>(cursor.height) : 0;
  if (cursor.pixels.size() != width * height * 4)
    return false;
  if (!std::isfinite(cursor.scale) || cursor.scale <= 0.0f ||
      cursor.scale > kMaxCustomCursorScale) {
    return false;
  }
  if (width == 0 || height == 0)
    return cursor.hotspot_x == 0 && cursor.hotspot_y == 0;
  return cursor.hotspot_x >= 0 && cursor.hotspot_y >= 0 &&
         static_cast<size_t>(cursor.hotspot_x) < width &&
         static_cast<size_t>(cursor.hotspot_y) < height;
}

// The size the page's content would take without scrolling, in DIPs (the
// main frame only; never negative).
struct PagePreferredSizeRecord {
  int32_t width = 0;
  int32_t height = 0;
  static constexpr auto Fields() {
    using R = PagePreferredSizeRecord;
    return std::make_tuple(ipc::RecordField(&R::width),
                           ipc::RecordField(&R::height));
  }
};

// What navigator.registerProtocolHandler and unregisterProtocolHandler ask.
enum class ProtocolHandlerRequestKind : int32_t {
  kUnknown = 0,
  kUnregister = 1,
  kRegister = 2,
};
// The longest scheme and handler URL a request carries (UTF-8 bytes).
inline constexpr size_t kMaxProtocolHandlerSchemeBytes = 64;
inline constexpr size_t kMaxProtocolHandlerUrlBytes = 2048;

// `kind` is a ProtocolHandlerRequestKind's value; others are kept as they
// come (the embedder sees an unknown kind).
struct PageProtocolHandlerRecord {
  int32_t kind = 0;
  std::string scheme;
  std::string url;
  static constexpr auto Fields() {
    using R = PageProtocolHandlerRecord;
    return std::make_tuple(ipc::RecordField(&R::kind),
                           ipc::RecordField(&R::scheme),
                           ipc::RecordField(&R::url));
  }
};

// navigator.setAppBadge(count) (0: clearAppBadge()); never negative.
struct PageBadgeRecord {
  int32_t count = 0;
  static constexpr auto Fields() {
    return std::make_tuple(ipc::RecordField(&PageBadgeRecord::count));
  }
};

namespace frame_page_requests {

// clang-format off
// The cursor changed (any frame of the page).
using ChangeCursor =
    ipc::OneWayMethod<FramePageRequests, 0x4C1D5701, PageCursor>;
// The main frame's preferred size changed.
using ReportPreferredSize =
    ipc::OneWayMethod<FramePageRequests, 0x4C1D5702, PagePreferredSizeRecord>;
// A protocol handler to register or remove: allowed when the embedder
// agrees.
using RequestProtocolHandler =
    ipc::CallMethod<FramePageRequests, 0x4C1D5703, PageProtocolHandlerRecord,
                    PageRequestReply>;
// navigator.storage.persist(): allowed when the embedder agrees.
using RequestPersistentStorage =
    ipc::CallMethod<FramePageRequests, 0x4C1D5704, PageRequestEmptyRecord,
                    PageRequestReply>;
// The page's badge (the main frame only).
using SetBadge =
    ipc::OneWayMethod<FramePageRequests, 0x4C1D5705, PageBadgeRecord>;
// clang-format on

}  // namespace frame_page_requests

}  // namespace engine

#endif  // ENGINE_CONTENT_INTERFACES_FRAME_PAGE_HOOKS_H_

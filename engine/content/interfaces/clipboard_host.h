// ClipboardHost: how a renderer reaches the main process's clipboard. Reads
// are sync calls (a page's paste waits for them); writes arrive as one batch
// that replaces the buffer's contents, as the clipboard's own writer does.
// The browser side takes every message as untrusted input
// (ValidateClipboardWrite, the format-name rule of ClipboardFormat::Custom).
#ifndef ENGINE_CONTENT_INTERFACES_CLIPBOARD_HOST_H_
#define ENGINE_CONTENT_INTERFACES_CLIPBOARD_HOST_H_

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "engine/ipc/interface_method.h"
#include "engine/ipc/record_codec.h"
#include "engine/os/clipboard.h"

namespace engine {

struct ClipboardHost {
  static constexpr char kName[] = "vornelle.content.ClipboardHost";
};

struct ClipboardBufferParams {
  ClipboardBuffer buffer = ClipboardBuffer::kCopyPaste;
  static constexpr auto Fields() {
    return std::make_tuple(ipc::RecordField(&ClipboardBufferParams::buffer));
  }
};

struct ClipboardTypesReply {
  std::vector<std::string> types;
  static constexpr auto Fields() {
    return std::make_tuple(ipc::RecordField(&ClipboardTypesReply::types));
  }
};

struct ClipboardReadParams {
  ClipboardBuffer buffer = ClipboardBuffer::kCopyPaste;
  std::string format;
  static constexpr auto Fields() {
    return std::make_tuple(ipc::RecordField(&ClipboardReadParams::buffer),
                           ipc::RecordField(&ClipboardReadParams::format));
  }
};

// `found` false (and no bytes) when the buffer lacks the format, or the
// format's name is one no clipboard format may have.
struct ClipboardReadReply {
  bool found = false;
  std::vector<uint8_t> data;
  static constexpr auto Fields() {
    return std::make_tuple(ipc::RecordField(&ClipboardReadReply::found),
                           ipc::RecordField(&ClipboardReadReply::data));
  }
};

enum class ClipboardWriteKind : uint8_t {
  kText = 0,      // text
  kHtml = 1,      // text (markup), url (source)
  kRtf = 2,       // data
  kBookmark = 3,  // text (title), url
  kPng = 4,       // data: PNG bytes
  kData = 5,      // format (a custom name), data
  kWebData = 6,   // format (a page's type name), data
  kMaxValue = kWebData,
};

struct ClipboardWriteItem {
  ClipboardWriteKind kind = ClipboardWriteKind::kText;
  std::string format;
  std::u16string text;
  std::string url;
  std::vector<uint8_t> data;
  static constexpr auto Fields() {
    return std::make_tuple(ipc::RecordField(&ClipboardWriteItem::kind),
                           ipc::RecordField(&ClipboardWriteItem::format),
                           ipc::RecordField(&ClipboardWriteItem::text),
                           ipc::RecordField(&ClipboardWriteItem::url),
                           ipc::RecordField(&ClipboardWriteItem::data));
  }
};

struct ClipboardWriteParams {
  ClipboardBuffer buffer = ClipboardBuffer::kCopyPaste;
  std::vector<ClipboardWriteItem> items;
  static constexpr auto Fields() {
    return std::make_tuple(ipc::RecordField(&ClipboardWriteParams::buffer),
                           ipc::RecordField(&ClipboardWriteParams::items));
  }
};

// Limits on what one write may carry (a page cannot fill the main process's
// memory through its clipboard).
inline constexpr size_t kMaxClipboardWriteItems = 64;
inline constexpr size_t kMaxClipboardWriteBytes = 64u << 20;

// Empty when |params| is acceptable; otherwise the reason it is a bad
// message: too many items or bytes, a custom format name
// ClipboardFormat::Custom refuses, or a page format name that is empty or
// not UTF-8. (PNG bytes are not decoded here: bytes that do not decode read
// back as no image.)
std::string ValidateClipboardWrite(const ClipboardWriteParams& params);

// clang-format off
using ClipboardHostReadAvailableTypes =
    ipc::CallMethod<ClipboardHost, 0x6C1B0A01, ClipboardBufferParams,
                    ClipboardTypesReply, ipc::kSyncCall>;
using ClipboardHostRead =
    ipc::CallMethod<ClipboardHost, 0x6C1B0A02, ClipboardReadParams,
                    ClipboardReadReply, ipc::kSyncCall>;
using ClipboardHostWrite =
    ipc::OneWayMethod<ClipboardHost, 0x6C1B0A03, ClipboardWriteParams>;
using ClipboardHostClear =
    ipc::OneWayMethod<ClipboardHost, 0x6C1B0A04, ClipboardBufferParams>;
// clang-format on

}  // namespace engine

#endif  // ENGINE_CONTENT_INTERFACES_CLIPBOARD_HOST_H_

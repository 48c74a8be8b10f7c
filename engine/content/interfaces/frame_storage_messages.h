// What a page's document asks of the main process for its cookies and its
// web storage, and what the main process tells it back: document.cookie
// reads and writes (the cookie rules are the partition's store's), the
// local and session storage areas of the document's origin (loaded once,
// then changed by writes sent in order), storage events of other pages and
// areas cleared by the browser. Methods of FrameHostChannel and
// FrameControl, kept apart because they serve one group of page members.
//
// The main process acts for the frame's committed document only: cookies
// are read and written for its URL, and a storage request naming another
// origin than the document's is forged (a bad message).
#ifndef ENGINE_CONTENT_INTERFACES_FRAME_STORAGE_MESSAGES_H_
#define ENGINE_CONTENT_INTERFACES_FRAME_STORAGE_MESSAGES_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "engine/content/interfaces/child_process_control.h"
#include "engine/content/interfaces/frame_control.h"
#include "engine/content/interfaces/frame_host_channel.h"
#include "engine/ipc/interface_method.h"
#include "engine/ipc/record_codec.h"

namespace engine {

enum class StorageAreaKind : int32_t {
  kLocal = 0,    // localStorage: per partition and origin, kept on disk
  kSession = 1,  // sessionStorage: per page and origin, in memory
  kMaxValue = kSession,
};

// An origin may keep this many bytes in each of its storage areas: keys and
// values counted in UTF-16 code units, two bytes each.
inline constexpr size_t kStorageAreaQuotaBytes = 5 * 1024 * 1024;
// The longest Set-Cookie text a page's document.cookie write sends; longer
// ones cannot make a cookie the store keeps and are not sent.
inline constexpr size_t kMaxScriptCookieLineBytes = 64 * 1024;

struct DocumentCookieRecord {
  // A Set-Cookie line (writes), or empty (reads).
  std::string line;
  static constexpr auto Fields() {
    return std::make_tuple(ipc::RecordField(&DocumentCookieRecord::line));
  }
};

struct DocumentCookieReply {
  // The cookies script sees ("a=1; b=2"), http-only ones left out.
  std::string cookies;
  static constexpr auto Fields() {
    return std::make_tuple(ipc::RecordField(&DocumentCookieReply::cookies));
  }
};

struct StorageItemRecord {
  std::u16string key;
  std::u16string value;
  static constexpr auto Fields() {
    return std::make_tuple(ipc::RecordField(&StorageItemRecord::key),
                           ipc::RecordField(&StorageItemRecord::value));
  }
};

struct OpenStorageAreaRecord {
  StorageAreaKind kind = StorageAreaKind::kLocal;
  // The document's origin, serialised: the area asked for.
  std::string storage_key;
  static constexpr auto Fields() {
    return std::make_tuple(ipc::RecordField(&OpenStorageAreaRecord::kind),
                           ipc::RecordField(&OpenStorageAreaRecord::storage_key));
  }
};

struct OpenStorageAreaReply {
  // False when the document may keep no storage (the area stays empty and
  // the page's calls throw).
  bool allowed = false;
  std::vector<StorageItemRecord> items;
  static constexpr auto Fields() {
    return std::make_tuple(ipc::RecordField(&OpenStorageAreaReply::allowed),
                           ipc::RecordField(&OpenStorageAreaReply::items));
  }
};

enum class StorageChangeKind : int32_t {
  kSet = 0,
  kRemove = 1,
  kClear = 2,
  kMaxValue = kClear,
};

struct StorageChangeRecord {
  StorageAreaKind kind = StorageAreaKind::kLocal;
  std::string storage_key;
  StorageChangeKind change = StorageChangeKind::kSet;
  std::u16string key;    // set and remove
  std::u16string value;  // set
  static constexpr auto Fields() {
    using R = StorageChangeRecord;
    return std::make_tuple(
        ipc::RecordField(&R::kind), ipc::RecordField(&R::storage_key),
        ipc::RecordField(&R::change), ipc::RecordField(&R::key),
        ipc::RecordField(&R::value));
  }
};

// Another page of the origin changed an area this document opened or may
// listen to. No key, old or new value: the area was cleared.
struct StorageEventRecord {
  StorageAreaKind kind = StorageAreaKind::kLocal;
  std::optional<std::u16string> key;
  std::optional<std::u16string> old_value;
  std::optional<std::u16string> new_value;
  // The URL of the document that made the change.
  std::string url;
  static constexpr auto Fields() {
    using R = StorageEventRecord;
    return std::make_tuple(
        ipc::RecordField(&R::kind), ipc::RecordField(&R::key),
        ipc::RecordField(&R::old_value), ipc::RecordField(&R::new_value),
        ipc::RecordField(&R::url));
  }
};

struct StorageAreaResetRecord {
  StorageAreaKind kind = StorageAreaKind::kLocal;
  static constexpr auto Fields() {
    return std::make_tuple(ipc::RecordField(&StorageAreaResetRecord::kind));
  }
};

namespace frame_host_channel {

// clang-format off
// document.cookie read: the page waits for the answer.
using GetDocumentCookie = ipc::CallMethod<FrameHostChannel, 0x4C1D10D0,
                                          DocumentCookieRecord,
                                          DocumentCookieReply,
                                          ipc::kSyncCall>;
// document.cookie write; a read after it sees it (both go to the store in
// the order sent).
using SetDocumentCookie = ipc::OneWayMethod<FrameHostChannel, 0x4C1D10D1,
                                            DocumentCookieRecord>;
// The first use of an area by the document: the page waits for its items.
using OpenStorageArea = ipc::CallMethod<FrameHostChannel, 0x4C1D10D2,
                                        OpenStorageAreaRecord,
                                        OpenStorageAreaReply,
                                        ipc::kSyncCall>;
// A change of an area the document opened, applied in the order sent.
using ChangeStorageArea = ipc::OneWayMethod<FrameHostChannel, 0x4C1D10D3,
                                            StorageChangeRecord>;
// clang-format on

}  // namespace frame_host_channel

namespace frame_control {

// clang-format off
// A storage event for the document's window.
using DispatchStorageEvent = ipc::OneWayMethod<FrameControl, 0x4C1D0FD0,
                                               StorageEventRecord>;
// The document's copy of the area is stale (the browser cleared it, or a
// change of the document could not be kept): the next use loads it again.
using ResetStorageArea = ipc::OneWayMethod<FrameControl, 0x4C1D0FD1,
                                           StorageAreaResetRecord>;
// clang-format on

}  // namespace frame_control

}  // namespace engine

#endif  // ENGINE_CONTENT_INTERFACES_FRAME_STORAGE_MESSAGES_H_

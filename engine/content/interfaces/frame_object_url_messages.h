// Documents of object URLs ("blob:<origin>/<uuid>"): their bytes live in the
// renderer that made them, so the main process holds none. A page's own
// navigation to one carries the document with it (BeginNavigationRecord's
// srcdoc); a reload or history move the main process starts asks the frame's
// renderer for it here. Method of FrameControl (main process -> frame), whose
// answer the main process checks (CheckObjectUrlDocumentReply).
#ifndef ENGINE_CONTENT_INTERFACES_FRAME_OBJECT_URL_MESSAGES_H_
#define ENGINE_CONTENT_INTERFACES_FRAME_OBJECT_URL_MESSAGES_H_

#include <string>
#include <tuple>

#include "engine/content/interfaces/frame_control.h"
#include "engine/ipc/interface_method.h"
#include "engine/ipc/record_codec.h"

namespace engine {

struct ObjectUrlDocumentRequestRecord {
  // The object URL the frame's committed document was loaded from.
  std::string url;
  static constexpr auto Fields() {
    return std::make_tuple(
        ipc::RecordField(&ObjectUrlDocumentRequestRecord::url));
  }
};

struct ObjectUrlDocumentReplyRecord {
  // The URL is still registered in the renderer, for the frame's document's
  // origin, and holds an HTML document of at most kMaxSrcdocBytes.
  bool found = false;
  // That document's bytes; empty when not found.
  std::string document;
  static constexpr auto Fields() {
    using R = ObjectUrlDocumentReplyRecord;
    return std::make_tuple(ipc::RecordField(&R::found),
                           ipc::RecordField(&R::document));
  }
};

// Why the main process refuses `reply` as forged (a document longer than
// the limit, or bytes with an answer of "not found"); null when it is sound.
const char* CheckObjectUrlDocumentReply(
    const ObjectUrlDocumentReplyRecord& reply);

namespace frame_control {

// clang-format off
// The document of an object URL, read again from the renderer's store.
using ReadObjectUrlDocument =
    ipc::CallMethod<FrameControl, 0x4C1D4600, ObjectUrlDocumentRequestRecord,
                    ObjectUrlDocumentReplyRecord>;
// clang-format on

}  // namespace frame_control

}  // namespace engine

#endif  // ENGINE_CONTENT_INTERFACES_FRAME_OBJECT_URL_MESSAGES_H_

// FrameFileHost: what a frame's page does with the files its user chose
// through the file chooser. The renderer never opens the user's files
// itself: a form with files posts parts that name them, and the main
// process reads them into the upload; a page reading a File asks the main
// process for its bytes. Both take only paths the chooser granted to the
// renderer's process; any other path is a bad message.
#ifndef ENGINE_CONTENT_INTERFACES_FRAME_FILE_HOST_H_
#define ENGINE_CONTENT_INTERFACES_FRAME_FILE_HOST_H_

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "engine/ipc/interface_method.h"
#include "engine/ipc/record_codec.h"

namespace engine {

struct FrameFileHost {
  static constexpr char kName[] = "vornelle.content.FrameFileHost";
};

// Limits a record may reach; the renderer keeps within them.
inline constexpr size_t kMaxFormSubmissionParts = 4096;
// The bytes of a form's parts together (the files' bytes not counted).
inline constexpr size_t kMaxFormSubmissionBytes = 16u << 20;
// The most one read of a chosen file returns.
inline constexpr uint64_t kMaxChosenFileReadBytes = 64u << 20;

// One run of a form body: bytes, or a whole chosen file when `file_path`
// is set (then `bytes` is empty).
struct FormBodyPartRecord {
  std::string bytes;
  std::string file_path;
  static constexpr auto Fields() {
    return std::make_tuple(ipc::RecordField(&FormBodyPartRecord::bytes),
                           ipc::RecordField(&FormBodyPartRecord::file_path));
  }
};

// A form's POST navigation of the frame: multipart/form-data (with its
// boundary) or text/plain.
struct FormSubmissionRecord {
  // Absolute http or https, resolved by the document.
  std::string url;
  std::string content_type;
  std::vector<FormBodyPartRecord> parts;
  static constexpr auto Fields() {
    using R = FormSubmissionRecord;
    return std::make_tuple(ipc::RecordField(&R::url),
                           ipc::RecordField(&R::content_type),
                           ipc::RecordField(&R::parts));
  }
};

// A range of a chosen file; `length` at most kMaxChosenFileReadBytes.
struct ChosenFileReadRecord {
  std::string path;
  uint64_t offset = 0;
  uint64_t length = 0;
  static constexpr auto Fields() {
    using R = ChosenFileReadRecord;
    return std::make_tuple(ipc::RecordField(&R::path),
                           ipc::RecordField(&R::offset),
                           ipc::RecordField(&R::length));
  }
};

// `ok` false when the file is gone or unreadable now; the bytes may be
// fewer than asked at the file's end.
struct ChosenFileReadReply {
  bool ok = false;
  std::string bytes;
  static constexpr auto Fields() {
    return std::make_tuple(ipc::RecordField(&ChosenFileReadReply::ok),
                           ipc::RecordField(&ChosenFileReadReply::bytes));
  }
};

// clang-format off
using FrameFileHostSubmitForm =
    ipc::OneWayMethod<FrameFileHost, 0x4C1D3A01, FormSubmissionRecord>;
using FrameFileHostReadChosenFile =
    ipc::CallMethod<FrameFileHost, 0x4C1D3A02, ChosenFileReadRecord,
                    ChosenFileReadReply, ipc::kSyncCall>;
// clang-format on

}  // namespace engine

#endif  // ENGINE_CONTENT_INTERFACES_FRAME_FILE_HOST_H_

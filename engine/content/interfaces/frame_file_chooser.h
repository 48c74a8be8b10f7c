// The file chooser a page's file input asks for: the renderer sends the
// input's mode and accepted types; the main process asks the embedder
// (WebContentsEmbedderHooks::RunFileChooser) and answers with the chosen
// paths, none when the user cancelled.
#ifndef ENGINE_CONTENT_INTERFACES_FRAME_FILE_CHOOSER_H_
#define ENGINE_CONTENT_INTERFACES_FRAME_FILE_CHOOSER_H_

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "engine/content/interfaces/frame_host_channel.h"
#include "engine/ipc/interface_method.h"
#include "engine/ipc/record_codec.h"

namespace engine {

enum class FileChooserMode : int32_t {
  kOpen = 0,          // one file
  kOpenMultiple = 1,  // any number of files (<input multiple>)
  kMaxValue = kOpenMultiple,
};

// Limits on what a request may carry; the renderer keeps within them.
inline constexpr size_t kMaxFileChooserAcceptTypes = 64;
inline constexpr size_t kMaxFileChooserAcceptTypeBytes = 256;

struct FileChooserRecord {
  FileChooserMode mode = FileChooserMode::kOpen;
  // Lower case, as the accept attribute lists them: extensions (".png"),
  // MIME types ("image/png") and wildcards ("image/*").
  std::vector<std::string> accept_types;
  static constexpr auto Fields() {
    return std::make_tuple(ipc::RecordField(&FileChooserRecord::mode),
                           ipc::RecordField(&FileChooserRecord::accept_types));
  }
};

// What the main process saw of a chosen file when it was chosen.
struct ChosenFileInfoRecord {
  uint64_t size = 0;
  // Milliseconds since the Unix epoch.
  double last_modified = 0;
  static constexpr auto Fields() {
    return std::make_tuple(
        ipc::RecordField(&ChosenFileInfoRecord::size),
        ipc::RecordField(&ChosenFileInfoRecord::last_modified));
  }
};

struct FileChooserReply {
  // Absolute paths; empty when cancelled.
  std::vector<std::string> paths;
  // One per path, in the same order.
  std::vector<ChosenFileInfoRecord> files;
  static constexpr auto Fields() {
    return std::make_tuple(ipc::RecordField(&FileChooserReply::paths),
                           ipc::RecordField(&FileChooserReply::files));
  }
};

namespace frame_host_channel {

// clang-format off
// A file input was clicked; answered once the user chose (or cancelled).
using RunFileChooser = ipc::CallMethod<FrameHostChannel, 0x4C1D10E0,
                                       FileChooserRecord, FileChooserReply>;
// clang-format on

}  // namespace frame_host_channel

}  // namespace engine

#endif  // ENGINE_CONTENT_INTERFACES_FRAME_FILE_CHOOSER_H_

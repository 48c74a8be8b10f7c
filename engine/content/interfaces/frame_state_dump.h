// A frame's dump of its renderer's state into a file the main process
// opened (the renderer cannot open files itself).
#ifndef ENGINE_CONTENT_INTERFACES_FRAME_STATE_DUMP_H_
#define ENGINE_CONTENT_INTERFACES_FRAME_STATE_DUMP_H_

#include <tuple>

#include "engine/content/interfaces/frame_control.h"
#include "engine/ipc/interface_method.h"
#include "engine/ipc/record_codec.h"
#include "engine/process/scoped_fd.h"

namespace engine {

struct StateDumpRequestRecord {
  // Open for writing, empty; the renderer writes from its start.
  ScopedFd file;
  static constexpr auto Fields() {
    return std::make_tuple(ipc::RecordField(&StateDumpRequestRecord::file));
  }
};

struct StateDumpReplyRecord {
  // Every byte of the dump reached the file.
  bool written = false;
  static constexpr auto Fields() {
    return std::make_tuple(ipc::RecordField(&StateDumpReplyRecord::written));
  }
};

namespace frame_control {

// clang-format off
using WriteStateDump = ipc::CallMethod<FrameControl, 0x4C1D5300,
                                       StateDumpRequestRecord,
                                       StateDumpReplyRecord>;
// clang-format on

}  // namespace frame_control

}  // namespace engine

#endif  // ENGINE_CONTENT_INTERFACES_FRAME_STATE_DUMP_H_

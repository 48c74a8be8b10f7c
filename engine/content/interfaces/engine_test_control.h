// EngineTestControl: the test controls of a child, bound by name only in a
// child started with --engine-test-control (which the executable accepts only
// when built with test controls or run with the test-only environment marker,
// see engine/content/child/engine_test_control_switch.h). The main process's
// tests hold the remote; the child serves it on its main thread.
#ifndef ENGINE_CONTENT_INTERFACES_ENGINE_TEST_CONTROL_H_
#define ENGINE_CONTENT_INTERFACES_ENGINE_TEST_CONTROL_H_

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "engine/content/interfaces/child_process_control.h"
#include "engine/ipc/interface_method.h"
#include "engine/ipc/record_codec.h"

namespace engine {

struct EngineTestControl {
  static constexpr char kName[] = "vornelle.content.EngineTestControl";
};

struct ChildProcessInfoRecord {
  int32_t pid = 0;                // the child's own pid
  int32_t parent_pid = 0;         // its channel's peer, as the child sees it
  std::vector<std::string> argv;  // the child's command line
  static constexpr auto Fields() {
    using R = ChildProcessInfoRecord;
    return std::make_tuple(ipc::RecordField(&R::pid),
                           ipc::RecordField(&R::parent_pid),
                           ipc::RecordField(&R::argv));
  }
};

struct ExitCodeRecord {
  int32_t code = 0;
  static constexpr auto Fields() {
    return std::make_tuple(ipc::RecordField(&ExitCodeRecord::code));
  }
};

namespace engine_test_control {

// clang-format off
using GetProcessInfo = ipc::CallMethod<EngineTestControl, 0x4C1D0D01,
                                       ChildControlEmptyRecord,
                                       ChildProcessInfoRecord>;
// The child ends its loop and exits with the code (as exit(3) takes it).
using Exit = ipc::OneWayMethod<EngineTestControl, 0x4C1D0D02, ExitCodeRecord>;
// From now on the child ignores ChildProcessControl.Shutdown (a child that
// hangs at the main process's shutdown); answered once it is in force.
using IgnoreShutdown = ipc::CallMethod<EngineTestControl, 0x4C1D0D03,
                                       ChildControlEmptyRecord,
                                       ChildControlEmptyRecord>;
// The child closes its channel and keeps running (a child that lingers
// without its main process).
using DropChannel = ipc::OneWayMethod<EngineTestControl, 0x4C1D0D04,
                                      ChildControlEmptyRecord>;
// clang-format on

}  // namespace engine_test_control

}  // namespace engine

#endif  // ENGINE_CONTENT_INTERFACES_ENGINE_TEST_CONTROL_H_

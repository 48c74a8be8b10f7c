// ChildProcessControl: what the main process asks of every child (renderer,
// utility, GPU). Bound by name on the child's channel; the main process holds
// the remote on its UI thread, the child serves it on its main thread.
#ifndef ENGINE_CONTENT_INTERFACES_CHILD_PROCESS_CONTROL_H_
#define ENGINE_CONTENT_INTERFACES_CHILD_PROCESS_CONTROL_H_

#include <cstdint>
#include <string>
#include <tuple>

#include "engine/ipc/interface_method.h"
#include "engine/ipc/record_codec.h"

namespace engine {

struct ChildProcessControl {
  static constexpr char kName[] = "vornelle.content.ChildProcessControl";
};

struct ChildControlEmptyRecord {
  static constexpr auto Fields() { return std::make_tuple(); }
};

struct ChildTraceStartRecord {
  // The session's category filter, as TraceLog::StartTracing takes it.
  std::string category_filter;
  static constexpr auto Fields() {
    return std::make_tuple(
        ipc::RecordField(&ChildTraceStartRecord::category_filter));
  }
};

struct ChildTraceRecord {
  // A JSON array of the child's trace events (each an object with "ph",
  // "cat", "name", "ts", "pid", "tid" and "args"); "[]" when the child was
  // not tracing.
  std::string events_json;
  static constexpr auto Fields() {
    return std::make_tuple(ipc::RecordField(&ChildTraceRecord::events_json));
  }
};

// A process's memory figures from procfs, in KiB (0: not reported by this
// kernel). From /proc/<pid>/status: resident, peak resident, virtual size,
// swapped out, anonymous resident; from /proc/<pid>/smaps_rollup:
// proportional set size, private dirty and private clean.
struct ProcessMemoryRecord {
  bool has_status = false;  // the status file could be read
  bool has_rollup = false;  // the rollup file could be read
  uint64_t resident_kib = 0;
  uint64_t peak_resident_kib = 0;
  uint64_t virtual_kib = 0;
  uint64_t swap_kib = 0;
  uint64_t anonymous_kib = 0;
  uint64_t proportional_kib = 0;
  uint64_t private_dirty_kib = 0;
  uint64_t private_clean_kib = 0;
  static constexpr auto Fields() {
    using R = ProcessMemoryRecord;
    return std::make_tuple(
        ipc::RecordField(&R::has_status), ipc::RecordField(&R::has_rollup),
        ipc::RecordField(&R::resident_kib),
        ipc::RecordField(&R::peak_resident_kib),
        ipc::RecordField(&R::virtual_kib), ipc::RecordField(&R::swap_kib),
        ipc::RecordField(&R::anonymous_kib),
        ipc::RecordField(&R::proportional_kib),
        ipc::RecordField(&R::private_dirty_kib),
        ipc::RecordField(&R::private_clean_kib));
  }
};

namespace child_process_control {

// clang-format off
// The child ends its loop and exits 0.
using Shutdown = ipc::OneWayMethod<ChildProcessControl, 0x4C1D0A01,
                                   ChildControlEmptyRecord>;
// Stops the child's tracing session and answers with its events.
using CollectTrace = ipc::CallMethod<ChildProcessControl, 0x4C1D0A02,
                                     ChildControlEmptyRecord, ChildTraceRecord>;
// The child's own memory figures.
using DumpMemory = ipc::CallMethod<ChildProcessControl, 0x4C1D0A03,
                                   ChildControlEmptyRecord, ProcessMemoryRecord>;
// The child dies of SIGSEGV. Handled only by a child running with the test
// control (--engine-test-control); any other child treats it as a bad
// message.
using CrashForTesting = ipc::OneWayMethod<ChildProcessControl, 0x4C1D0A04,
                                          ChildControlEmptyRecord>;
// Starts the child's tracing session with the main process's categories;
// answers once it records (a session already running is kept).
using StartTracing = ipc::CallMethod<ChildProcessControl, 0x4C1D0A05,
                                     ChildTraceStartRecord,
                                     ChildControlEmptyRecord>;
// clang-format on

}  // namespace child_process_control

}  // namespace engine

#endif  // ENGINE_CONTENT_INTERFACES_CHILD_PROCESS_CONTROL_H_

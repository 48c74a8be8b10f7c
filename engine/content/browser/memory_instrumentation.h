// MemoryInstrumentation: a process's memory figures (procfs status and
// smaps_rollup), read on the pool and answered on the caller's thread.
#ifndef ENGINE_CONTENT_BROWSER_MEMORY_INSTRUMENTATION_H_
#define ENGINE_CONTENT_BROWSER_MEMORY_INSTRUMENTATION_H_

#include <sys/types.h>

#include <optional>
#include <string>

#include "engine/base/callback.h"
#include "engine/content/interfaces/child_process_control.h"

namespace engine {

class MemoryInstrumentation {
 public:
  // The figures, or nullopt when the process's status cannot be read (no
  // such process, or `pid` not positive).
  using DumpCallback = OnceCallback<void(std::optional<ProcessMemoryRecord>)>;

  MemoryInstrumentation() = delete;

  // Reads the figures of `pid` on the pool (the thread pool must run) and
  // answers on the calling sequence, never before returning. `proc_root` is
  // procfs ("/proc"; tests give a fake one).
  static void RequestGlobalDumpForPid(pid_t pid,
                                      DumpCallback callback,
                                      const std::string& proc_root = "/proc");
};

}  // namespace engine

#endif  // ENGINE_CONTENT_BROWSER_MEMORY_INSTRUMENTATION_H_

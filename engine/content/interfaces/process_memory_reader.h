// Reading a process's memory figures from procfs into ProcessMemoryRecord:
// /proc/<pid>/status (VmRSS, VmHWM, VmSize, VmSwap, RssAnon) and
// /proc/<pid>/smaps_rollup (Pss, Private_Dirty, Private_Clean). Both the
// child (for ChildProcessControl.DumpMemory) and the main process (for any
// pid) read them. Blocking file reads: call on a thread that may block.
#ifndef ENGINE_CONTENT_INTERFACES_PROCESS_MEMORY_READER_H_
#define ENGINE_CONTENT_INTERFACES_PROCESS_MEMORY_READER_H_

#include <sys/types.h>

#include <string>
#include <string_view>

#include "engine/content/interfaces/child_process_control.h"

namespace engine {

// The figures of `pid` under `proc_root` (tests pass a fake procfs). A file
// that cannot be read leaves its has_ flag false and its figures 0; unknown
// or malformed lines are skipped.
ProcessMemoryRecord ReadProcessMemory(pid_t pid,
                                      const std::string& proc_root = "/proc");

// The same from the two files' texts.
ProcessMemoryRecord ParseProcessMemory(std::string_view status_text,
                                       std::string_view rollup_text);

}  // namespace engine

#endif  // ENGINE_CONTENT_INTERFACES_PROCESS_MEMORY_READER_H_

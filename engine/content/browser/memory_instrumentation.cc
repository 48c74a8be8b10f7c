// Memory figures of a pid, from the pool.
#include "engine/content/browser/memory_instrumentation.h"

#include <utility>

#include "engine/base/bind.h"
#include "engine/base/single_thread_task_runner.h"
#include "engine/base/thread_pool.h"
#include "engine/content/interfaces/process_memory_reader.h"

namespace engine {

// static
void MemoryInstrumentation::RequestGlobalDumpForPid(
    pid_t pid,
    DumpCallback callback,
    const std::string& proc_root) {
  // No read is needed for such a pid, but the answer is still posted, so callers see the same
  // order of events as for a real one.
  if (pid <= 0) {
    SequencedTaskRunner::GetCurrentDefault()->PostTask(
        FROM_HERE, BindOnce(
                       [](DumpCallback callback) {
                         std::move(callback).Run(std::nullopt);
                       },
                       std::move(callback)));
    return;
  }
  // The task takes its own copy of the root path, because the caller's string, or the temporary
  // made for the default, may be gone when it runs.
  ThreadPool::PostTaskAndReplyWithResult(
      FROM_HERE, {MayBlock()},
      BindOnce(
          [](pid_t pid,
             std::string proc_root) -> std::optional<ProcessMemoryRecord> {
            ProcessMemoryRecord record = ReadProcessMemory(pid, proc_root);
            // Only the status decides: a record that has it is returned even if other figures
            // could not be read.
            if (!record.has_status)
              return std::nullopt;
            return record;
          },
          pid, proc_root),
      std::move(callback));
}

}  // namespace engine

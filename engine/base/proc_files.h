// Reading the kernel's per-process and system files under /proc.
#ifndef ENGINE_BASE_PROC_FILES_H_
#define ENGINE_BASE_PROC_FILES_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// The whole of a /proc file, or nullopt when it cannot be read. /proc files are
// small; a cap keeps a misbehaving one from growing memory.
std::optional<std::string> ReadProcFile(const std::string& path);

// In "Key:   123 kB" lines (/proc/meminfo, /proc/<pid>/status): the number
// after `key`'s colon, units ignored; nullopt when the key is absent or its
// value is not a number.
std::optional<uint64_t> FindProcKeyedNumber(std::string_view text,
                                            std::string_view key);

// This process's own argument vector as the kernel keeps it
// (/proc/self/cmdline), so the answer does not depend on who parsed the command
// line first. Empty when unreadable.
std::vector<std::string> ReadOwnProcessArguments();

}  // namespace engine

#endif  // ENGINE_BASE_PROC_FILES_H_

// The desktop's facts, starting from the machine's own.
#include "engine/os/os_system_info.h"

#include <algorithm>

#include "engine/base/system_info.h"

namespace engine {

OsSystemInfo::OsSystemInfo()
    : processor_count_(SystemInfo::NumberOfProcessors()) {
  if (auto memory = SystemInfo::GetSystemMemoryInfo()) {
    total_memory_bytes_ = static_cast<uint64_t>(memory->total_kb) * 1024;
    available_memory_bytes_ =
        static_cast<uint64_t>(memory->available_kb) * 1024;
  }
}

void OsSystemInfo::set_processor_count(int count) {
  processor_count_ = std::max(1, count);
}

void OsSystemInfo::set_memory(uint64_t total_bytes, uint64_t available_bytes) {
  total_memory_bytes_ = total_bytes;
  available_memory_bytes_ = std::min(total_bytes, available_bytes);
}

}  // namespace engine

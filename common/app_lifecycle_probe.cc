// The process-wide lifecycle probe.
#include "common/app_lifecycle_probe.h"

#include <atomic>

namespace vornelle {
namespace {
std::atomic<const AppLifecycleProbe*> g_probe{nullptr};
}  // namespace

void SetAppLifecycleProbe(const AppLifecycleProbe* probe) {
  g_probe.store(probe);
}

bool IsAppShuttingDown() {
  const AppLifecycleProbe* probe = g_probe.load();
  return probe && probe->IsShuttingDown();
}

}  // namespace vornelle

// The process-wide lifecycle probe.
#include "common/app_lifecycle_probe.h"

#include "engine/base/process_wide.h"

#include <atomic>

namespace vornelle {
namespace {
engine::HookSlot<const AppLifecycleProbe> g_probe;
}  // namespace

void SetAppLifecycleProbe(const AppLifecycleProbe* probe) {
  g_probe.Install(probe);
}

bool IsAppShuttingDown() {
  const AppLifecycleProbe* probe = g_probe.Get();
  return probe && probe->IsShuttingDown();
}

}  // namespace vornelle

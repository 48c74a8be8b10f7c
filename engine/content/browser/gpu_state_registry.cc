// The GPU state registry.
#include "engine/content/browser/gpu_state_registry.h"

#include "engine/base/process_wide.h"

namespace engine {

namespace {

// Refers to the one registry, which is allocated in `Create` and deleted only in
// `DestroyForTesting`.
RegisteredInstance<GpuStateRegistry> g_registry;

}  // namespace

// static
GpuStateRegistry* GpuStateRegistry::Get() {
  return g_registry.GetIfExists();
}

// static
GpuStateRegistry* GpuStateRegistry::Create() {
  // Repeated calls return the same object, so callers such as `GpuProcessHost::Launch` need not
  // know who came first.
  if (GpuStateRegistry* registry = g_registry.GetIfExists())
    return registry;
  auto* registry = new GpuStateRegistry();
  g_registry.Register(registry, "GPU state registry");
  return registry;
}

// static
void GpuStateRegistry::DestroyForTesting() {
  GpuStateRegistry* registry = g_registry.GetIfExists();
  if (!registry)
    return;
  // Unregistered before deletion, so `Get` cannot hand out a dangling pointer.
  g_registry.Unregister(registry);
  delete registry;
}

bool GpuStateRegistry::GpuAccessAllowed(std::string* reason) const {
  // `reason` is written only on refusal and must not be null then.
  if (hardware_acceleration_disabled_) {
    *reason = "hardware acceleration is disabled";
    return false;
  }
  return true;
}

}  // namespace engine

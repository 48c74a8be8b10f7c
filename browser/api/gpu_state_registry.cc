// The stand-in GPU state registry.
#include "browser/api/gpu_state_registry.h"

#include "engine/base/process_wide.h"

namespace vornelle {

namespace {

// Holds the one registry between Create() and DestroyForTesting(); outside that span Get() returns
// null.
engine::RegisteredInstance<GpuStateRegistry> g_registry;

}  // namespace

// static
GpuStateRegistry* GpuStateRegistry::Get() {
  return g_registry.GetIfExists();
}

// static
GpuStateRegistry* GpuStateRegistry::Create() {
  // A repeated call returns the existing object, so switches already recorded are kept.
  if (GpuStateRegistry* registry = g_registry.GetIfExists())
    return registry;
  auto* registry = new GpuStateRegistry();
  g_registry.Register(registry, "GPU state registry");
  return registry;
}

// static
void GpuStateRegistry::DestroyForTesting() {
  GpuStateRegistry* registry = g_registry.GetIfExists();
  // Unregistered before deletion, so Get() cannot return a dangling pointer.
  g_registry.Unregister(registry);
  delete registry;
}

}  // namespace vornelle

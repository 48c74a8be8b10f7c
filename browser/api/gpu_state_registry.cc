// The stand-in GPU state registry.
#include "browser/api/gpu_state_registry.h"

namespace vornelle {

namespace {

GpuStateRegistry*& Instance() {
  static GpuStateRegistry* instance = nullptr;
  return instance;
}

}  // namespace

// static
GpuStateRegistry* GpuStateRegistry::Get() {
  return Instance();
}

// static
GpuStateRegistry* GpuStateRegistry::Create() {
  if (!Instance())
    Instance() = new GpuStateRegistry();
  return Instance();
}

// static
void GpuStateRegistry::DestroyForTesting() {
  delete Instance();
  Instance() = nullptr;
}

}  // namespace vornelle

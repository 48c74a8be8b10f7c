// GpuStateRegistry: the application's GPU choices, made before the GPU
// process is launched: hardware acceleration off (then no GPU process runs)
// and the 3D-API blocking of domains off. It also answers whether
// compositing runs on the GPU: never here, unless a test says so.
#ifndef ENGINE_CONTENT_BROWSER_GPU_STATE_REGISTRY_H_
#define ENGINE_CONTENT_BROWSER_GPU_STATE_REGISTRY_H_

#include <string>

namespace engine {

// Process-wide, on the UI thread. Exists from Create() on; the GPU host
// reads it when it launches the GPU process, so a choice made later changes
// nothing for the running process.
class GpuStateRegistry {
 public:
  GpuStateRegistry(const GpuStateRegistry&) = delete;
  GpuStateRegistry& operator=(const GpuStateRegistry&) = delete;

  // Null until Create().
  static GpuStateRegistry* Get();
  // Creates the registry when it does not exist yet; returns it.
  static GpuStateRegistry* Create();
  static void DestroyForTesting();

  void DisableHardwareAcceleration() { hardware_acceleration_disabled_ = true; }
  void DisableDomainBlockingFor3DAPIs() {
    domain_blocking_for_3d_apis_disabled_ = true;
  }

  bool hardware_acceleration_disabled() const {
    return hardware_acceleration_disabled_;
  }
  bool domain_blocking_for_3d_apis_disabled() const {
    return domain_blocking_for_3d_apis_disabled_;
  }

  // Whether a GPU process may run; when not, `reason` says why.
  bool GpuAccessAllowed(std::string* reason) const;

  // "GPU compositing": false unless a test turned it on.
  bool IsGpuCompositingEnabled() const { return gpu_compositing_; }
  void SetGpuCompositingEnabledForTesting(bool on) { gpu_compositing_ = on; }

 private:
  GpuStateRegistry() = default;
  ~GpuStateRegistry() = default;

  bool hardware_acceleration_disabled_ = false;
  bool domain_blocking_for_3d_apis_disabled_ = false;
  bool gpu_compositing_ = false;
};

}  // namespace engine

#endif  // ENGINE_CONTENT_BROWSER_GPU_STATE_REGISTRY_H_

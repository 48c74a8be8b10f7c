// Stands in for the engine's GPU state registry until there is a GPU process:
// it records the switches the application turns off before launch.
#ifndef BROWSER_API_GPU_STATE_REGISTRY_H_
#define BROWSER_API_GPU_STATE_REGISTRY_H_

namespace vornelle {

// Process-wide, on the UI thread. Exists from Create() on; nothing reads the
// two switches yet.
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

 private:
  GpuStateRegistry() = default;
  ~GpuStateRegistry() = default;

  bool hardware_acceleration_disabled_ = false;
  bool domain_blocking_for_3d_apis_disabled_ = false;
};

}  // namespace vornelle

#endif  // BROWSER_API_GPU_STATE_REGISTRY_H_

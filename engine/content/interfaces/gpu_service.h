// GpuService: what the main process asks of the GPU process. Bound by name on
// the GPU process's channel; served on its main thread.
#ifndef ENGINE_CONTENT_INTERFACES_GPU_SERVICE_H_
#define ENGINE_CONTENT_INTERFACES_GPU_SERVICE_H_

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "engine/content/interfaces/child_process_control.h"
#include "engine/ipc/interface_method.h"
#include "engine/ipc/record_codec.h"

namespace engine {

struct GpuService {
  static constexpr char kName[] = "vornelle.content.GpuService";
};

// One graphics device as sysfs describes it (a DRM card's PCI device).
struct GpuDeviceRecord {
  uint32_t vendor_id = 0;  // 0: unknown
  uint32_t device_id = 0;
  std::string driver;          // the kernel driver's name ("" when unknown)
  std::string driver_version;  // the driver module's version ("" when unknown)
  static constexpr auto Fields() {
    using R = GpuDeviceRecord;
    return std::make_tuple(
        ipc::RecordField(&R::vendor_id), ipc::RecordField(&R::device_id),
        ipc::RecordField(&R::driver), ipc::RecordField(&R::driver_version));
  }
};

// The basic GPU information. The first device is the primary one; none when
// sysfs shows no DRM device. Every feature status is "disabled_software":
// nothing is drawn by the GPU here.
struct GpuBasicInfoRecord {
  std::vector<GpuDeviceRecord> devices;
  std::vector<std::string> feature_names;
  std::vector<std::string> feature_statuses;  // parallel to feature_names
  static constexpr auto Fields() {
    using R = GpuBasicInfoRecord;
    return std::make_tuple(ipc::RecordField(&R::devices),
                           ipc::RecordField(&R::feature_names),
                           ipc::RecordField(&R::feature_statuses));
  }
};

namespace gpu_service {

using GetBasicInfo = ipc::CallMethod<GpuService,
                                     0x4C1D0C01,
                                     ChildControlEmptyRecord,
                                     GpuBasicInfoRecord>;

}  // namespace gpu_service

}  // namespace engine

#endif  // ENGINE_CONTENT_INTERFACES_GPU_SERVICE_H_

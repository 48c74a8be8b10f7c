// The GPU process's basic information: each DRM card's PCI device as sysfs
// shows it (/sys/class/drm/card<N>/device/{vendor,device} and the driver's
// name and module version), and the feature statuses, always software here.
// Blocking file reads: the GPU process's main thread, or a test.
#ifndef ENGINE_CONTENT_GPU_GPU_INFO_COLLECTOR_H_
#define ENGINE_CONTENT_GPU_GPU_INFO_COLLECTOR_H_

#include <string>

#include "engine/content/interfaces/gpu_service.h"

namespace engine {

// The status every feature has.
inline constexpr char kGpuFeatureStatusSoftware[] = "disabled_software";

// Reads the devices under `sysfs_root` (normally "/sys"): the cards
// class/drm/card<N> (connector entries such as card0-HDMI-A-1 are not
// cards) in number order, each once per PCI device. An entry whose vendor
// or device id cannot be read as a hexadecimal number is skipped; nothing
// under the root gives no device.
GpuBasicInfoRecord CollectGpuBasicInfo(const std::string& sysfs_root);

}  // namespace engine

#endif  // ENGINE_CONTENT_GPU_GPU_INFO_COLLECTOR_H_

// GPU information for script: the record of the machine's graphics devices
// (Linux: the DRM cards of sysfs, software rendering without any), the writer
// that turns it into a dictionary, and the service that settles the
// application object's GPU information promises.
#ifndef BROWSER_API_GPU_DETAILS_H_
#define BROWSER_API_GPU_DETAILS_H_

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/script_promise_base.h"
#include "engine/base/native_path.h"
#include "engine/base/time.h"
#include "engine/base/values.h"
#include "engine/base/weak_ptr.h"
#include "engine/content/interfaces/gpu_service.h"

namespace vornelle {

inline constexpr char kDrmClassDirectory[] = "/sys/class/drm";
// The prefix of the rejection when the GPU process cannot answer.
inline constexpr char kGpuInfoUnavailablePrefix[] =
    "GPU information is not available: ";

// One DRM card ("card0"...) and the PCI device behind it.
struct GpuDeviceRecord {
  std::string card;
  uint32_t vendor_id = 0;
  uint32_t device_id = 0;
  uint32_t subsystem_vendor_id = 0;
  uint32_t subsystem_device_id = 0;
  uint32_t revision = 0;
  // The kernel driver bound to the device ("" when none).
  std::string driver;
  // The driver module's version (complete level; "" when unknown).
  std::string driver_version;
  // Video memory in bytes, when the driver publishes it.
  std::optional<uint64_t> vram_bytes;
  // The boot display device.
  bool boot_vga = false;
};

struct GpuInfoRecord {
  std::vector<GpuDeviceRecord> devices;
  // True when there is no device to draw with: everything is drawn in
  // software.
  bool software_rendering = true;
  bool hardware_acceleration_disabled = false;
  bool complete = false;
  engine::TimeDelta collection_time;
};

// Reads the cards under |drm_directory| (entries named "card" followed by
// digits only; connectors like "card0-HDMI-A-1" are skipped) in name order.
// Unreadable or malformed attribute files leave their field at zero; nothing
// read from sysfs can make it fail. |complete| also reads the driver
// modules' versions (under |module_directory|, "<driver>/version").
GpuInfoRecord CollectGpuInfo(const engine::NativePath& drm_directory,
                             const engine::NativePath& module_directory,
                             bool complete);

// Builds one nested dictionary from calls made while a record is walked.
// Local, short-lived; any thread.
class GpuDetailsDictionaryWriter {
 public:
  GpuDetailsDictionaryWriter();
  ~GpuDetailsDictionaryWriter();

  // Fits 32 bits: an integer; otherwise a double (exact up to 2^53), never
  // cut to its low bits.
  void AddWideInteger(std::string_view name, int64_t value);
  void AddInteger(std::string_view name, int32_t value);
  // An empty text is left out.
  void AddText(std::string_view name, std::string_view value);
  void AddFlag(std::string_view name, bool value);
  // Milliseconds as a double; the largest and smallest spans become
  // positive and negative infinity.
  void AddDuration(std::string_view name, engine::TimeDelta value);
  // Opens a nested dictionary.
  void BeginNested();
  // Closes it as one more entry of the list under |key| of its parent.
  void EndListed(std::string_view key);
  // Closes it under |key| of its parent, replacing what was there.
  void EndNested(std::string_view key);

  engine::GenericValue::Dict TakeResult();

 private:
  std::deque<engine::GenericValue::Dict> parents_;
  engine::GenericValue::Dict current_;
};

// The dictionary of |record|: "gpuDevice" (a list, one dictionary per
// card), "auxAttributes" and "featureStatus" (|feature_status|, copied).
engine::GenericValue::Dict WriteGpuInfo(
    const GpuInfoRecord& record,
    const engine::GenericValue::Dict& feature_status);

// The feature-status dictionary: every feature's state, given whether
// hardware acceleration was turned off and whether 3D-API blocking was.
engine::GenericValue::Dict BuildGpuFeatureStatus(
    bool hardware_acceleration_disabled,
    bool domain_blocking_for_3d_apis_disabled,
    bool software_rendering);

// Settles GPU information promises on the UI thread of the main process
// from the GPU process's basic information (GpuProcessHost). Complete
// requests are queued and all answered, in order and with equal
// dictionaries, by one answer of the GPU process; the complete level adds
// what the main process reads of each card in sysfs (subsystem, revision,
// boot display, video memory). One per process, made on first use.
class GpuDetailsService {
 public:
  static GpuDetailsService* Get();

  // Where the record is read from (tests point these at fixtures).
  void SetSourcesForTesting(engine::NativePath drm_directory,
                            engine::NativePath module_directory);

  void ProvideBasic(ScriptPromiseBase promise);
  void RequestComplete(ScriptPromiseBase promise);

 private:
  GpuDetailsService();
  ~GpuDetailsService() = delete;

  // The dictionary of the GPU process's |info|, with this process's sysfs
  // details of the cards when |complete|.
  engine::GenericValue::Dict Write(const engine::GpuBasicInfoRecord& info,
                                   bool complete);
  void OnBasicInfo(ScriptPromiseBase promise,
                   std::optional<engine::GpuBasicInfoRecord> info,
                   const std::string& error);
  void OnCompleteInfo(std::optional<engine::GpuBasicInfoRecord> info,
                      const std::string& error);

  engine::NativePath drm_directory_;
  engine::NativePath module_directory_;
  std::vector<ScriptPromiseBase> pending_;
  bool complete_request_in_flight_ = false;
  engine::WeakPtrFactory<GpuDetailsService> weak_factory_{this};
};

}  // namespace vornelle

#endif  // BROWSER_API_GPU_DETAILS_H_

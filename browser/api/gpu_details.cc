// GPU information: sysfs DRM cards into a record, the record into a
// dictionary, and the promises that wait for it.
#include "browser/api/gpu_details.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "common/converters/generic_value_converters.h"
#include "common/promise_settle_scope.h"
#include "engine/base/bind.h"
#include "engine/base/file_util.h"
#include "engine/base/location.h"
#include "engine/base/single_thread_task_runner.h"
#include "engine/base/string_number_conversions.h"
#include "engine/base/string_util.h"
#include "engine/base/thread_restrictions.h"
#include "engine/base/value_view.h"
#include "engine/content/browser/gpu_process_host.h"
#include "engine/content/browser/gpu_state_registry.h"

namespace vornelle {
namespace {

// sysfs attributes are short; a larger file is not one.
constexpr size_t kMaxAttributeSize = 4096;

// Returns the attribute trimmed at both ends, so sysfs's closing newline never reaches a
// comparison or a number parser. Missing, unreadable and blank files all look the same to callers:
// an empty string.
std::string ReadAttribute(const engine::NativePath& path) {
  std::string text;
  // A failed read returns a fresh empty string, so whatever the call may already have put in
  // `text` is dropped.
  if (!engine::ReadFileToString(path, &text, kMaxAttributeSize))
    return std::string();
  return std::string(engine::TrimWhitespaceASCII(text, engine::TRIM_ALL));
}

// "0x10de" and the like; 0 for anything else.
uint32_t ReadHexAttribute(const engine::NativePath& path) {
  // The length limit leaves one to eight digits after "0x", so the loop below cannot overflow 32
  // bits. "0x10de" accumulates as 1, 16, 269, 4318.
  std::string text = ReadAttribute(path);
  if (text.size() < 3 || text.size() > 10 || text[0] != '0' ||
      (text[1] != 'x' && text[1] != 'X')) {
    return 0;
  }
  uint32_t value = 0;
  for (size_t i = 2; i < text.size(); ++i) {
    const char c = text[i];
    uint32_t digit;
    if (c >= '0' && c <= '9')
      digit = c - '0';
    else if (c >= 'a' && c <= 'f')
      digit = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
      digit = c - 'A' + 10;
    else
      return 0;
    value = value * 16 + digit;
  }
  return value;
}

// A bare "card" must be refused by the length test, because all_of over no characters would accept
// it.
bool IsCardName(std::string_view name) {
  if (name.size() <= 4 || name.substr(0, 4) != "card")
    return false;
  return std::all_of(name.begin() + 4, name.end(),
                     [](char c) { return c >= '0' && c <= '9'; });
}

std::vector<std::string> ListCards(const engine::NativePath& directory) {
  std::vector<std::string> cards;
  DIR* dir = opendir(directory.value().c_str());
  if (!dir)
    return cards;
  // The name is copied at once, since the entry readdir returns may be overwritten by the next
  // call.
  while (dirent* entry = readdir(dir)) {
    if (IsCardName(entry->d_name))
      cards.emplace_back(entry->d_name);
  }
  closedir(dir);
  // readdir promises no order. The sort compares text, not numbers, so "card10" comes before
  // "card2".
  std::sort(cards.begin(), cards.end());
  return cards;
}

// The last component of the device's "driver" link.
std::string ReadDriverName(const engine::NativePath& device) {
  char target[4096];
  // readlink writes no terminating zero, so the text is delimited by the returned size alone.
  const ssize_t size = readlink(device.Append("driver").value().c_str(), target,
                                sizeof(target) - 1);
  // Covers the -1 of a missing link, which is how a device without a bound driver appears.
  if (size <= 0)
    return std::string();
  std::string_view link(target, static_cast<size_t>(size));
  // A link such as "../../bus/pci/drivers/i915" gives "i915"; a target without a slash is taken
  // whole.
  const size_t slash = link.rfind('/');
  return std::string(slash == std::string_view::npos ? link
                                                     : link.substr(slash + 1));
}

// The driver name comes from a link target and becomes one directory level under the module
// directory, so anything that would name another level is refused, as is the empty name of a
// device without a driver.
bool IsSafeComponent(std::string_view name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find('/') == std::string_view::npos;
}

}  // namespace

// Walks the cards once and fills one record for each, even when all its attributes are unreadable.
// It leaves hardware_acceleration_disabled at its default, as that is not read from sysfs.
GpuInfoRecord CollectGpuInfo(const engine::NativePath& drm_directory,
                             const engine::NativePath& module_directory,
                             bool complete) {
  const engine::TimeTicks start = engine::TimeTicks::Now();
  GpuInfoRecord record;
  record.complete = complete;
  for (const std::string& card : ListCards(drm_directory)) {
    const engine::NativePath device =
        drm_directory.Append(card).Append("device");
    GpuDeviceRecord gpu;
    gpu.card = card;
    gpu.vendor_id = ReadHexAttribute(device.Append("vendor"));
    gpu.device_id = ReadHexAttribute(device.Append("device"));
    gpu.subsystem_vendor_id =
        ReadHexAttribute(device.Append("subsystem_vendor"));
    gpu.subsystem_device_id =
        ReadHexAttribute(device.Append("subsystem_device"));
    gpu.revision = ReadHexAttribute(device.Append("revision"));
    // A missing file reads as an empty string and therefore counts as false.
    gpu.boot_vga = ReadAttribute(device.Append("boot_vga")) == "1";
    gpu.driver = ReadDriverName(device);
    // Parsed into a local first, so that vram_bytes stays unset when the text is no number. Unset
    // means unknown, which differs from a published 0.
    uint64_t vram = 0;
    if (engine::StringToUint64(
            ReadAttribute(device.Append("mem_info_vram_total")), &vram)) {
      gpu.vram_bytes = vram;
    }
    if (complete && IsSafeComponent(gpu.driver)) {
      gpu.driver_version =
          ReadAttribute(module_directory.Append(gpu.driver).Append("version"));
    }
    record.devices.push_back(std::move(gpu));
  }
  // A card the kernel drives can draw; without one everything is software.
  record.software_rendering =
      std::none_of(record.devices.begin(), record.devices.end(),
                   [](const GpuDeviceRecord& gpu) {
                     // Both halves are needed: a known vendor without a bound driver still counts
                     // as software, and so does a driver whose vendor id could not be read. With
                     // no devices none_of is true.
                     return gpu.vendor_id != 0 && !gpu.driver.empty();
                   });
  record.collection_time = engine::TimeTicks::Now() - start;
  return record;
}

GpuDetailsDictionaryWriter::GpuDetailsDictionaryWriter() = default;
GpuDetailsDictionaryWriter::~GpuDetailsDictionaryWriter() = default;

void GpuDetailsDictionaryWriter::AddWideInteger(std::string_view name,
                                                int64_t value) {
  // Script numbers are doubles anyway, so the wider form loses nothing below 2^53: 8 GiB is stored
  // as 8589934592.0, while a plain cast to int could not hold it.
  if (value >= std::numeric_limits<int32_t>::min() &&
      value <= std::numeric_limits<int32_t>::max()) {
    current_.Set(name, static_cast<int>(value));
  } else {
    current_.Set(name, static_cast<double>(value));
  }
}

void GpuDetailsDictionaryWriter::AddInteger(std::string_view name,
                                            int32_t value) {
  current_.Set(name, static_cast<int>(value));
}

void GpuDetailsDictionaryWriter::AddText(std::string_view name,
                                         std::string_view value) {
  if (!value.empty())
    current_.Set(name, value);
}

void GpuDetailsDictionaryWriter::AddFlag(std::string_view name, bool value) {
  current_.Set(name, value);
}

void GpuDetailsDictionaryWriter::AddDuration(std::string_view name,
                                             engine::TimeDelta value) {
  double milliseconds;
  // The two extreme values stand for unbounded spans and are tested first, so that they are not
  // divided into large but finite numbers.
  if (value == engine::TimeDelta::Max())
    milliseconds = std::numeric_limits<double>::infinity();
  else if (value == engine::TimeDelta::Min())
    milliseconds = -std::numeric_limits<double>::infinity();
  else
    milliseconds = value.InMicrosecondsF() / 1000.0;
  current_.Set(name, milliseconds);
}

// Puts the dictionary being filled on the stack and starts an empty one. Until the matching End
// call, every Add call writes to the new one.
void GpuDetailsDictionaryWriter::BeginNested() {
  parents_.push_back(std::move(current_));
  current_ = engine::GenericValue::Dict();
}

void GpuDetailsDictionaryWriter::EndListed(std::string_view key) {
  // An end without a matching begin leaves current_ as it is, so the fields already added survive.
  if (parents_.empty())
    return;
  engine::GenericValue::Dict parent = std::move(parents_.back());
  parents_.pop_back();
  // The list is created by the first entry closed under the key, so a record without devices
  // yields no such key at all.
  engine::GenericValue::List* list = parent.FindList(key);
  if (!list)
    list = &parent.Set(key, engine::GenericValue::List())->GetList();
  // The entry must be appended before the parent becomes current again, because the next line
  // overwrites current_.
  list->Append(engine::GenericValue(std::move(current_)));
  current_ = std::move(parent);
}

void GpuDetailsDictionaryWriter::EndNested(std::string_view key) {
  if (parents_.empty())
    return;
  engine::GenericValue::Dict parent = std::move(parents_.back());
  parents_.pop_back();
  parent.Set(key, engine::GenericValue(std::move(current_)));
  current_ = std::move(parent);
}

// Hands over the dictionary now open, so each BeginNested must have been closed first; otherwise
// the parents are left behind. The writer is spent afterwards.
engine::GenericValue::Dict GpuDetailsDictionaryWriter::TakeResult() {
  return std::move(current_);
}

// Each device is one begin and end pair on the writer, and the order of the record is the order of
// the list. The feature status is added after the writer has finished, as it is already a
// dictionary.
engine::GenericValue::Dict WriteGpuInfo(
    const GpuInfoRecord& record,
    const engine::GenericValue::Dict& feature_status) {
  GpuDetailsDictionaryWriter writer;
  for (const GpuDeviceRecord& gpu : record.devices) {
    writer.BeginNested();
    writer.AddText("card", gpu.card);
    writer.AddWideInteger("vendorId", gpu.vendor_id);
    writer.AddWideInteger("deviceId", gpu.device_id);
    // Vendor in the high half, device in the low: 0x1043 and 0x8788 give 0x10438788. Widening
    // before the shift keeps the sum positive when the vendor is 0x8000 or more; it then exceeds
    // 32 signed bits and is written as a double.
    writer.AddWideInteger(
        "subSysId", (static_cast<int64_t>(gpu.subsystem_vendor_id) << 16) |
                        gpu.subsystem_device_id);
    writer.AddInteger("revision", static_cast<int32_t>(gpu.revision));
    writer.AddFlag("active", gpu.boot_vga);
    writer.AddText("driverVendor", gpu.driver);
    writer.AddText("driverVersion", gpu.driver_version);
    // An unknown size leaves the key out instead of reporting 0. A size above the int64 maximum is
    // clamped, as the cast would otherwise turn it negative.
    if (gpu.vram_bytes) {
      writer.AddWideInteger(
          "videoMemoryBytes",
          static_cast<int64_t>(std::min<uint64_t>(
              *gpu.vram_bytes,
              static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))));
    }
    writer.EndListed("gpuDevice");
  }
  writer.BeginNested();
  writer.AddFlag("softwareRendering", record.software_rendering);
  writer.AddFlag("hardwareAccelerationDisabled",
                 record.hardware_acceleration_disabled);
  writer.AddFlag("complete", record.complete);
  writer.AddDuration("collectionTime", record.collection_time);
  writer.EndNested("auxAttributes");
  engine::GenericValue::Dict result = writer.TakeResult();
  result.Set("featureStatus", engine::GenericValue(feature_status.Clone()));
  return result;
}

// Picks one of two strings for each feature. With acceleration on, "2d_canvas" is "software" and
// "webgl" is "unavailable_off"; with it off they become "disabled_software" and "disabled_off".
engine::GenericValue::Dict BuildGpuFeatureStatus(
    bool hardware_acceleration_disabled,
    bool domain_blocking_for_3d_apis_disabled,
    bool software_rendering) {
  // Nothing is drawn on a GPU yet: features with a software form run in
  // software, the rest are off. Acceleration turned off by the application
  // says so in the states.
  const char* software =
      hardware_acceleration_disabled ? "disabled_software" : "software";
  const char* off =
      hardware_acceleration_disabled ? "disabled_off" : "unavailable_off";
  engine::GenericValue::Dict status;
  // clang-format off
  const std::pair<const char*, bool> kFeatures[] = {
      {"2d_canvas", true},       {"gpu_compositing", true},
      {"rasterization", true},   {"video_decode", false},
      {"video_encode", false},   {"webgl", false},
      {"webgl2", false},         {"webgpu", false},
      {"opengl", false},         {"vulkan", false},
  };
  // clang-format on
  for (const auto& [feature, has_software_form] : kFeatures)
    status.Set(feature, has_software_form ? software : off);
  // The argument says that blocking was turned off, so true maps to "disabled".
  status.Set("3d_api_domain_blocking",
             domain_blocking_for_3d_apis_disabled ? "disabled" : "enabled");
  status.Set("software_rendering", software_rendering ? "yes" : "no");
  return status;
}

// static
GpuDetailsService* GpuDetailsService::Get() {
  // Never destroyed: promises still pending at exit stay pending.
  static GpuDetailsService* const service = new GpuDetailsService();
  return service;
}

GpuDetailsService::GpuDetailsService()
    : drm_directory_(kDrmClassDirectory), module_directory_("/sys/module") {}

void GpuDetailsService::SetSourcesForTesting(
    engine::NativePath drm_directory,
    engine::NativePath module_directory) {
  drm_directory_ = std::move(drm_directory);
  module_directory_ = std::move(module_directory);
}

// Combines two sources: the GPU process's device list decides which devices appear and in what
// order, and sysfs only adds fields to them. A sysfs card that matches no listed device is
// dropped.
engine::GenericValue::Dict GpuDetailsService::Write(
    const engine::GpuBasicInfoRecord& info,
    bool complete) {
  GpuInfoRecord record;
  record.complete = complete;
  const engine::TimeTicks start = engine::TimeTicks::Now();
  GpuInfoRecord sysfs;
  // At the basic level `sysfs` stays empty, so the matching loop below finds nothing and the sysfs
  // fields keep their defaults.
  if (complete) {
    // The sysfs reads are synchronous file access on the UI thread, so the permission is limited
    // to this block.
    engine::ScopedAllowBlocking allow_blocking;
    sysfs = CollectGpuInfo(drm_directory_, module_directory_, true);
  }
  // Marks the cards already used, so two identical boards do not both take the details of the
  // first: with equal ids on card0 and card1, the first device gets card0 and the second card1.
  std::vector<bool> matched(sysfs.devices.size(), false);
  for (const engine::GpuDeviceRecord& device : info.devices) {
    GpuDeviceRecord gpu;
    gpu.vendor_id = device.vendor_id;
    gpu.device_id = device.device_id;
    gpu.driver = device.driver;
    gpu.driver_version = device.driver_version;
    // The main process's reading of the same card, the first not yet used.
    for (size_t i = 0; i < sysfs.devices.size(); ++i) {
      const GpuDeviceRecord& card = sysfs.devices[i];
      if (matched[i] || card.vendor_id != gpu.vendor_id ||
          card.device_id != gpu.device_id) {
        continue;
      }
      matched[i] = true;
      gpu.card = card.card;
      gpu.subsystem_vendor_id = card.subsystem_vendor_id;
      gpu.subsystem_device_id = card.subsystem_device_id;
      gpu.revision = card.revision;
      gpu.boot_vga = card.boot_vga;
      gpu.vram_bytes = card.vram_bytes;
      break;
    }
    // A device without a match is still reported, with an empty card name that AddText later
    // leaves out.
    record.devices.push_back(std::move(gpu));
  }
  // Recomputed from the merged list, so the driver names that count here are those of the GPU
  // process, not those read from sysfs.
  record.software_rendering =
      std::none_of(record.devices.begin(), record.devices.end(),
                   [](const GpuDeviceRecord& gpu) {
                     return gpu.vendor_id != 0 && !gpu.driver.empty();
                   });
  // The registry may not exist, in which case acceleration counts as not disabled.
  engine::GpuStateRegistry* registry = engine::GpuStateRegistry::Get();
  record.hardware_acceleration_disabled =
      registry && registry->hardware_acceleration_disabled();
  record.collection_time = engine::TimeTicks::Now() - start;
  // The GPU process's own statuses, name by name.
  engine::GenericValue::Dict status;
  // Names and statuses are parallel arrays; stopping at the shorter one avoids reading past either
  // when their lengths differ.
  for (size_t i = 0;
       i < info.feature_names.size() && i < info.feature_statuses.size(); ++i) {
    status.Set(info.feature_names[i], info.feature_statuses[i]);
  }
  return WriteGpuInfo(record, status);
}

namespace {

void ResolveWithDict(ScriptPromiseBase& promise,
                     const engine::GenericValue::Dict& dict) {
  // Opened before the conversion, and also the source of the context that the resolver needs.
  PromiseSettleScope scope(promise);
  v8::Local<v8::Value> value;
  if (!ValueViewToScriptValue(promise.isolate(), engine::ValueView(dict))
           .ToLocal(&value)) {
    std::ignore = promise.RejectWithErrorMessage(
        "The GPU information cannot be converted");
    return;
  }
  std::ignore = promise.GetResolver()->Resolve(scope.context(), value);
}

}  // namespace

// Each basic request makes its own call and carries its promise in the callback, unlike complete
// requests, which share one.
void GpuDetailsService::ProvideBasic(ScriptPromiseBase promise) {
  engine::GpuProcessHost::Get()->RequestBasicInfo(
      engine::BindOnce(&GpuDetailsService::OnBasicInfo,
                       weak_factory_.GetWeakPtr(), std::move(promise)));
}

void GpuDetailsService::OnBasicInfo(
    ScriptPromiseBase promise,
    std::optional<engine::GpuBasicInfoRecord> info,
    const std::string& error) {
  if (!info) {
    PromiseSettleScope scope(promise);
    std::ignore =
        promise.RejectWithErrorMessage(kGpuInfoUnavailablePrefix + error);
    return;
  }
  ResolveWithDict(promise, Write(*info, /*complete=*/false));
}

// Queues the promise first, so that a call arriving while a request is under way only has to join
// the queue and is settled by that answer.
void GpuDetailsService::RequestComplete(ScriptPromiseBase promise) {
  pending_.push_back(std::move(promise));
  if (complete_request_in_flight_)
    return;
  // Set before the request goes out: if the answer came back within the call, setting it
  // afterwards would leave it true and block every later request.
  complete_request_in_flight_ = true;
  engine::GpuProcessHost::Get()->RequestBasicInfo(engine::BindOnce(
      &GpuDetailsService::OnCompleteInfo, weak_factory_.GetWeakPtr()));
}

void GpuDetailsService::OnCompleteInfo(
    std::optional<engine::GpuBasicInfoRecord> info,
    const std::string& error) {
  // Cleared before any promise settles, so a request made from then on starts a new round instead
  // of waiting for an answer that has already come.
  complete_request_in_flight_ = false;
  // Requests made while these settle wait for the next answer.
  std::vector<ScriptPromiseBase> pending = std::move(pending_);
  // A moved-from vector has no specified content, so it is emptied explicitly before new promises
  // join it.
  pending_.clear();
  if (!info) {
    for (ScriptPromiseBase& promise : pending) {
      PromiseSettleScope scope(promise);
      std::ignore =
          promise.RejectWithErrorMessage(kGpuInfoUnavailablePrefix + error);
    }
    return;
  }
  // Built once for the whole queue, so sysfs is read once however many promises wait. Each promise
  // then gets its own conversion of it.
  engine::GenericValue::Dict dict = Write(*info, /*complete=*/true);
  for (ScriptPromiseBase& promise : pending)
    ResolveWithDict(promise, dict);
}

}  // namespace vornelle

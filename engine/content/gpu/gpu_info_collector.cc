// sysfs DRM entries into the basic GPU information.
#include "engine/content/gpu/gpu_info_collector.h"

#include <dirent.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <utility>
#include <vector>

namespace engine {
namespace {

// clang-format off
constexpr const char* kFeatureNames[] = {
    "2d_canvas", "gpu_compositing", "rasterization", "video_decode",
    "video_encode", "webgl", "webgl2", "webgpu",
};
// clang-format on

std::optional<std::string> ReadSmallFile(const std::string& path) {
  // A file that cannot be opened gives nullopt, while an empty one gives an empty string.
  std::ifstream file(path, std::ios::binary);
  if (!file)
    return std::nullopt;
  std::string text(256, '\0');
  file.read(text.data(), std::streamsize(text.size()));
  // A file shorter than the buffer leaves the stream in a failed state, so the count of bytes read
  // decides the length. Anything past 256 bytes is not read.
  text.resize(size_t(file.gcount()));
  // ParsePciId refuses anything but hexadecimal digits, so a trailing newline would make it fail.
  while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
    text.pop_back();
  return text;
}

// "0x10de" (with or without the prefix) as a 16-bit PCI id.
std::optional<uint32_t> ParsePciId(const std::string& text) {
  std::string_view digits = text;
  if (digits.size() > 2 && digits[0] == '0' &&
      (digits[1] == 'x' || digits[1] == 'X'))
    digits.remove_prefix(2);
  // Four digits at most keep the value within 0xffff, so the sum below cannot overflow.
  if (digits.empty() || digits.size() > 4)
    return std::nullopt;
  uint32_t value = 0;
  for (char c : digits) {
    int digit;
    if (c >= '0' && c <= '9')
      digit = c - '0';
    else if (c >= 'a' && c <= 'f')
      digit = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
      digit = c - 'A' + 10;
    else
      return std::nullopt;
    // For "10de" the value goes 1, 16, 269, 4318.
    value = value * 16 + uint32_t(digit);
  }
  return value;
}

// The last path element of the link at `path`; "" when it is not a link.
std::string LinkName(const std::string& path) {
  char target[PATH_MAX];
  ssize_t n = readlink(path.c_str(), target, sizeof(target) - 1);
  if (n <= 0)
    return std::string();
  // readlink() writes no terminating zero, so the text is built from the length it returned.
  std::string text(target, size_t(n));
  size_t slash = text.rfind('/');
  return slash == std::string::npos ? text : text.substr(slash + 1);
}

// The card numbers under class/drm, ascending.
std::vector<int> CardNumbers(const std::string& drm_dir) {
  std::vector<int> numbers;
  // A directory that cannot be opened gives an empty list, and so a record without devices.
  DIR* dir = opendir(drm_dir.c_str());
  if (!dir)
    return numbers;
  while (dirent* entry = readdir(dir)) {
    std::string_view name = entry->d_name;
    // Allows one to four characters after "card", which keeps the number well within an int.
    // "card0-HDMI-A-1" is too long and stops here; a short connector name such as "card0-DP" fails
    // the digit test below.
    if (name.substr(0, 4) != "card" || name.size() == 4 || name.size() > 8)
      continue;
    std::string_view digits = name.substr(4);
    if (!std::all_of(digits.begin(), digits.end(),
                     [](char c) { return c >= '0' && c <= '9'; }))
      continue;
    numbers.push_back(atoi(std::string(digits).c_str()));
  }
  closedir(dir);
  // readdir() promises no order. Sorting numbers rather than names puts card2 before card10.
  std::sort(numbers.begin(), numbers.end());
  return numbers;
}

}  // namespace

GpuBasicInfoRecord CollectGpuBasicInfo(const std::string& sysfs_root) {
  GpuBasicInfoRecord info;
  const std::string drm_dir = sysfs_root + "/class/drm";
  std::set<std::string> seen;
  for (int number : CardNumbers(drm_dir)) {
    const std::string device =
        drm_dir + "/card" + std::to_string(number) + "/device";
    std::optional<std::string> vendor_text = ReadSmallFile(device + "/vendor");
    std::optional<std::string> device_text = ReadSmallFile(device + "/device");
    if (!vendor_text || !device_text)
      continue;
    std::optional<uint32_t> vendor_id = ParsePciId(*vendor_text);
    std::optional<uint32_t> device_id = ParsePciId(*device_text);
    if (!vendor_id || !device_id)
      continue;
    // Two cards of one device (a render node listed twice): one entry.
    char resolved[PATH_MAX];
    // The resolved path identifies the device behind the card's link. If it cannot be resolved,
    // the card's own path is the key and the card counts as a separate device.
    std::string key =
        realpath(device.c_str(), resolved) ? std::string(resolved) : device;
    // Comes after the id checks, so a card that was skipped does not use up the key of a later
    // one.
    if (!seen.insert(key).second)
      continue;
    GpuDeviceRecord record;
    record.vendor_id = *vendor_id;
    record.device_id = *device_id;
    record.driver = LinkName(device + "/driver");
    // Without a driver link there is no version to look for; a driver without a version file gets
    // an empty one.
    if (!record.driver.empty()) {
      record.driver_version =
          ReadSmallFile(device + "/driver/module/version").value_or("");
    }
    info.devices.push_back(std::move(record));
  }
  // Names and statuses are parallel lists matched by index, so each name needs its status pushed
  // with it.
  for (const char* name : kFeatureNames) {
    info.feature_names.push_back(name);
    info.feature_statuses.push_back(kGpuFeatureStatusSoftware);
  }
  return info;
}

}  // namespace engine

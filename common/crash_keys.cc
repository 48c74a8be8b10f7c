// The runtime's crash keys over the engine's crash key store.
#include "common/crash_keys.h"

#include <deque>
#include <string>

#include "common/environment_variables.h"
#include "common/fuses.h"
#include "common/process_warning.h"
#include "engine/base/environment.h"
#include "engine/crash/crash_key.h"

namespace vornelle {
namespace {

// The dynamic keys in order of first use. The crash store keeps pointers to
// each key and its name, so both containers must keep element addresses stable
// as they grow: deques do.
struct DynamicCrashKeys {
  std::deque<std::string> names;
  std::deque<engine::CrashKey> keys;
};

DynamicCrashKeys& GetDynamicCrashKeys() {
  // Created once, never destroyed: the keys must outlive anything that can
  // still crash.
  static DynamicCrashKeys* const keys = new DynamicCrashKeys();
  return *keys;
}

engine::CrashKey& ProcessTypeCrashKey() {
  static engine::CrashKey* const key = new engine::CrashKey(
      kProcessTypeCrashKeyName, kProcessTypeCrashKeyCapacity);
  return *key;
}

engine::CrashKey& PlatformCrashKey() {
  static engine::CrashKey* const key = new engine::CrashKey(
      kPlatformCrashKeyName, std::string_view(kPlatformCrashKeyValue).size());
  return *key;
}

constexpr std::string_view kTooLongBefore = "The crash key named \"";
constexpr std::string_view kTooLongMiddle = "\" was not set (at ";
constexpr std::string_view kTooLongAfter = " characters or more)";
static_assert(kTooLongBefore.size() == 21 && kTooLongMiddle.size() == 18 &&
              kTooLongAfter.size() == 20);
static_assert(std::string_view(kCrashKeyWarningType).size() == 8);
static_assert(std::string_view(kRunAsNodeCrashKeyValue).size() == 4);
static_assert(std::string_view(kMainProcessCrashKeyValue).size() == 7);

}  // namespace

void SetCrashKey(std::string_view name, std::string_view value) {
  if (name.size() >= kCrashKeyNameLimit) {
    std::string message;
    message.append(kTooLongBefore)
        .append(name)
        .append(kTooLongMiddle)
        .append(std::to_string(kCrashKeyNameLimit))
        .append(kTooLongAfter);
    EmitProcessWarningInMainIsolate(message, kCrashKeyWarningType);
    return;
  }
  DynamicCrashKeys& keys = GetDynamicCrashKeys();
  for (size_t i = 0; i < keys.names.size(); ++i) {
    if (keys.names[i] == name) {
      keys.keys[i].Set(value);
      return;
    }
  }
  keys.names.emplace_back(name);
  keys.keys.emplace_back(keys.names.back(), kCrashKeyValueCapacity);
  keys.keys.back().Set(value);
}

void GetCrashKeys(std::map<std::string, std::string>* keys) {
  for (const engine::CrashKey& key : GetDynamicCrashKeys().keys) {
    if (!key.value().empty()) {
      (*keys)[key.name()] = std::string(key.value());
    }
  }
}

void SetProcessTypeCrashKey(std::string_view process_type) {
  if (IsBuildFuseSet(BuildFuse::kRunAsNode) &&
      engine::ProcessEnvironment::Has(environment::kRunAsNode)) {
    ProcessTypeCrashKey().Set(kRunAsNodeCrashKeyValue);
  } else if (process_type.empty()) {
    ProcessTypeCrashKey().Set(kMainProcessCrashKeyValue);
  } else {
    ProcessTypeCrashKey().Set(process_type);
  }
}

void SetPlatformCrashKey() {
  PlatformCrashKey().Set(kPlatformCrashKeyValue);
}

}  // namespace vornelle

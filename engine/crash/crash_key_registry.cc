// The process-wide crash key list.
#include "engine/crash/crash_key_registry.h"

#include <algorithm>

#include "engine/crash/crash_key.h"

namespace engine {

// static
CrashKeyRegistry& CrashKeyRegistry::GetInstance() {
  // Never destroyed: keys that are function-local statics unregister during
  // exit.
  static CrashKeyRegistry* const instance = new CrashKeyRegistry();
  return *instance;
}

// Copies names and values into new strings while holding the lock, so the result stays usable
// after a key changes or is destroyed.
std::vector<std::pair<std::string, std::string>> CrashKeyRegistry::Snapshot()
    const {
  std::lock_guard<std::mutex> hold(lock_);
  std::vector<std::pair<std::string, std::string>> result;
  for (const CrashKey* key : keys_) {
    if (!key->value().empty()) {
      result.emplace_back(key->name(), std::string(key->value()));
    }
  }
  return result;
}

// Compares addresses only and never reads through the pointer.
bool CrashKeyRegistry::IsRegistered(const CrashKey* key) const {
  std::lock_guard<std::mutex> hold(lock_);
  return std::find(keys_.begin(), keys_.end(), key) != keys_.end();
}

// Appending keeps registration order. CrashKey calls this once per key, on its first Set.
void CrashKeyRegistry::Register(const CrashKey* key) {
  std::lock_guard<std::mutex> hold(lock_);
  keys_.push_back(key);
}

// The remaining keys keep their order; a key that is not listed changes nothing.
void CrashKeyRegistry::Unregister(const CrashKey* key) {
  std::lock_guard<std::mutex> hold(lock_);
  keys_.erase(std::remove(keys_.begin(), keys_.end(), key), keys_.end());
}

}  // namespace engine

// Crash key values and their registration.
#include "engine/crash/crash_key.h"

#include <algorithm>
#include <cstring>

#include "engine/crash/crash_key_registry.h"

namespace engine {

// Keeps a value as bytes in a fixed buffer plus a length. The first Set puts the key in the
// registry, and the destructor takes it out again.
CrashKey::CrashKey(std::string_view name, size_t value_capacity)
    : name_(name),
      capacity_(value_capacity),
      buffer_(
          std::make_unique<char[]>(value_capacity == 0 ? 1 : value_capacity)) {}

CrashKey::~CrashKey() {
  if (registered_) {
    CrashKeyRegistry::GetInstance().Unregister(this);
  }
}

void CrashKey::Set(std::string_view value) {
  const size_t size = std::min(value.size(), capacity_);
  // An empty view may have a null data(), which memcpy must not get.
  if (size > 0) {
    std::memcpy(buffer_.get(), value.data(), size);
  }
  size_ = size;
  // Register does not look for duplicates, so this flag keeps a key from being listed twice.
  if (!registered_) {
    registered_ = true;
    CrashKeyRegistry::GetInstance().Register(this);
  }
}

void CrashKey::Clear() {
  size_ = 0;
}

std::string_view CrashKey::value() const {
  return std::string_view(buffer_.get(), size_);
}

}  // namespace engine

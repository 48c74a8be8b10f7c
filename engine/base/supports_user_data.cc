// User data storage. Entries leave the map before they are destroyed, so a
// destructor that reaches back into the owner never sees a half-removed entry.
#include "engine/base/supports_user_data.h"

#include <utility>

#include "engine/base/check.h"

namespace engine {

SupportsUserData::SupportsUserData() = default;

SupportsUserData::~SupportsUserData() {
  ClearAllUserData();
}

SupportsUserData::Data* SupportsUserData::GetUserData(const void* key) const {
  auto found = user_data_.find(key);
  return found == user_data_.end() ? nullptr : found->second.get();
}

void SupportsUserData::SetUserData(const void* key,
                                   std::unique_ptr<Data> data) {
  CHECK(key);
  if (!data) {
    RemoveUserData(key);
    return;
  }
  std::unique_ptr<Data> previous =
      std::exchange(user_data_[key], std::move(data));
  // |previous| is destroyed here, after the new data is in place.
}

void SupportsUserData::RemoveUserData(const void* key) {
  auto found = user_data_.find(key);
  if (found == user_data_.end())
    return;
  std::unique_ptr<Data> removed = std::move(found->second);
  user_data_.erase(found);
}

void SupportsUserData::ClearAllUserData() {
  // Data destroyed here may attach new data to the owner; repeat until nothing
  // is left.
  while (!user_data_.empty()) {
    std::map<const void*, std::unique_ptr<Data>> doomed;
    doomed.swap(user_data_);
  }
}

}  // namespace engine

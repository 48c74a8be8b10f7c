// The items of a web storage area and their quota.
#include "engine/content/common/storage_area_map.h"

#include <utility>

namespace engine {

// Keeps a running byte total in step with the item map, so a write can be held against the quota
// without adding up the items. Set works out the new total before it changes anything, while Load
// adds items without a quota test.
const std::u16string* StorageAreaMap::Get(const std::u16string& key) const {
  auto it = items_.find(key);
  return it == items_.end() ? nullptr : &it->second;
}

StorageAreaMap::Result StorageAreaMap::Set(
    const std::u16string& key,
    const std::u16string& value,
    std::optional<std::u16string>* old_value) {
  auto it = items_.find(key);
  const size_t old_bytes = it == items_.end() ? 0 : BytesOf(key, it->second);
  if (it != items_.end() && it->second == value) {
    if (old_value)
      *old_value = value;
    return Result::kUnchanged;
  }
  // With 10 bytes held, changing "a" from "bc" to "bcde" gives 10 - 6 + 10 = 14.
  const size_t new_bytes = bytes_ - old_bytes + BytesOf(key, value);
  // A change that makes the area smaller is always allowed, so an area
  // loaded over its quota can still be cut down.
  if (new_bytes > quota_bytes_ && new_bytes > bytes_)
    return Result::kOverQuota;
  // Must run before the value is overwritten below; a refused write leaves the caller's old_value
  // as it was.
  if (old_value) {
    if (it != items_.end())
      *old_value = it->second;
    else
      old_value->reset();
  }
  bytes_ = new_bytes;
  if (it != items_.end())
    it->second = value;
  else
    items_.emplace(key, value);
  return Result::kChanged;
}

StorageAreaMap::Result StorageAreaMap::Remove(
    const std::u16string& key,
    std::optional<std::u16string>* old_value) {
  auto it = items_.find(key);
  if (it == items_.end())
    return Result::kUnchanged;
  bytes_ -= BytesOf(key, it->second);
  if (old_value)
    *old_value = std::move(it->second);
  items_.erase(it);
  return Result::kChanged;
}

StorageAreaMap::Result StorageAreaMap::Clear() {
  if (items_.empty())
    return Result::kUnchanged;
  items_.clear();
  bytes_ = 0;
  return Result::kChanged;
}

void StorageAreaMap::Load(std::u16string key, std::u16string value) {
  // Counted before the moves below empty the strings. A key already present keeps its first value,
  // and the total stays the same.
  const size_t bytes = BytesOf(key, value);
  if (items_.emplace(std::move(key), std::move(value)).second)
    bytes_ += bytes;
}

}  // namespace engine

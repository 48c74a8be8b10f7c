// StorageAreaMap: the items of one web storage area (an origin's local or
// session storage) with the bytes they take against the area's quota. Both
// the renderer's copy and the main process's own keep their items in one.
#ifndef ENGINE_CONTENT_COMMON_STORAGE_AREA_MAP_H_
#define ENGINE_CONTENT_COMMON_STORAGE_AREA_MAP_H_

#include <cstddef>
#include <map>
#include <optional>
#include <string>

namespace engine {

class StorageAreaMap {
 public:
  enum class Result { kChanged, kUnchanged, kOverQuota };

  explicit StorageAreaMap(size_t quota_bytes) : quota_bytes_(quota_bytes) {}

  const std::map<std::u16string, std::u16string>& items() const {
    return items_;
  }
  size_t size() const { return items_.size(); }
  // Keys and values, two bytes per UTF-16 code unit.
  size_t bytes() const { return bytes_; }

  const std::u16string* Get(const std::u16string& key) const;
  // kOverQuota (and nothing changed) when the area would then hold more
  // than its quota. |old_value| gets the value replaced, if any.
  Result Set(const std::u16string& key,
             const std::u16string& value,
             std::optional<std::u16string>* old_value = nullptr);
  Result Remove(const std::u16string& key,
                std::optional<std::u16string>* old_value = nullptr);
  // kUnchanged when it was empty.
  Result Clear();
  // Adds an item as read from disk, quota aside.
  void Load(std::u16string key, std::u16string value);

 private:
  static size_t BytesOf(const std::u16string& key,
                        const std::u16string& value) {
    return (key.size() + value.size()) * sizeof(char16_t);
  }

  const size_t quota_bytes_;
  std::map<std::u16string, std::u16string> items_;
  size_t bytes_ = 0;
};

}  // namespace engine

#endif  // ENGINE_CONTENT_COMMON_STORAGE_AREA_MAP_H_

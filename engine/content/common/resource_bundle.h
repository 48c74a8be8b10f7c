// ResourceBundle: the data resources and localised strings built into the
// executable, served by integer id.
#ifndef ENGINE_CONTENT_COMMON_RESOURCE_BUNDLE_H_
#define ENGINE_CONTENT_COMMON_RESOURCE_BUNDLE_H_

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace engine {

// One resource of a table: its id and bytes. Tables are constant data of
// the executable, so the bytes outlive every bundle that serves them.
struct ResourceEntry {
  int id;
  std::string_view data;
};

// Serves a table of data resources and one of strings (UTF-8 text, handed
// out as UTF-16). Lookups are binary searches, so each table must be sorted
// by id with no id twice: a table that is not is a programming error (the
// tables are written by the build, not read from outside). Immutable after
// construction, so any thread may look up.
class ResourceBundle {
 public:
  explicit ResourceBundle(std::span<const ResourceEntry> data,
                          std::span<const ResourceEntry> strings = {});
  ResourceBundle(const ResourceBundle&) = delete;
  ResourceBundle& operator=(const ResourceBundle&) = delete;
  ~ResourceBundle();

  // The bytes of resource |id|; std::nullopt when the table has no such id.
  // The view stays valid as long as the table (the process's lifetime for
  // built-in tables).
  std::optional<std::string_view> GetRawDataResource(int id) const;
  // The text of message |id|; std::nullopt when the table has none.
  std::optional<std::u16string> GetLocalizedString(int id) const;
  size_t size() const { return data_.size(); }

  // Loads the process's shared bundle over the built-in tables for the
  // locale the process asked for and returns the locale actually loaded.
  // The built-in tables carry one locale, "en-US", which serves every request
  // (an unknown or empty locale included). Once loaded, the bundle stays:
  // a later call loads nothing and returns the loaded locale. Main thread,
  // during start-up.
  static std::string InitSharedInstance(std::string_view locale);
  static void InitSharedInstanceForTesting(
      std::span<const ResourceEntry> data,
      std::span<const ResourceEntry> strings = {});
  // Null before InitSharedInstance; any thread.
  static ResourceBundle* GetSharedInstance();
  static void CleanupSharedInstanceForTesting();

 private:
  const std::span<const ResourceEntry> data_;
  const std::span<const ResourceEntry> strings_;
};

// The tables built into the executable: the data resources and the
// messages of the one built-in locale.
std::span<const ResourceEntry> GetBuiltinResourceTable();
std::span<const ResourceEntry> GetBuiltinStringTable();

}  // namespace engine

#endif  // ENGINE_CONTENT_COMMON_RESOURCE_BUNDLE_H_

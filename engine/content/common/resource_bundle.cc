// Resource lookup by id over an embedded table.
#include "engine/content/common/resource_bundle.h"

#include <algorithm>
#include <memory>

#include "engine/base/check.h"
#include "engine/base/process_wide.h"
#include "engine/base/utf_string_conversions.h"

namespace engine {
namespace {

// The locale of the built-in string table.
constexpr char kBuiltinLocale[] = "en-US";

// Owns the shared bundle.
HookSlot<ResourceBundle> g_shared_bundle;

void InstallShared(std::span<const ResourceEntry> data,
                   std::span<const ResourceEntry> strings) {
  auto bundle = std::make_unique<ResourceBundle>(data, strings);
  // Ownership passes only after the CHECK holds, so the unique_ptr must keep the bundle until
  // then; a slot already filled fails the CHECK.
  CHECK(g_shared_bundle.InstallIfEmpty(bundle.get()))
      << "the shared resource bundle exists";
  (void)bundle.release();  // owned through g_shared_bundle
}

void CheckSorted(std::span<const ResourceEntry> table) {
  for (size_t i = 1; i < table.size(); ++i) {
    CHECK_LT(table[i - 1].id, table[i].id)
        << "resource tables are sorted by id without repeats";
  }
}

std::optional<std::string_view> Find(std::span<const ResourceEntry> table,
                                     int id) {
  // Stops at the first id not below the wanted one. With ids 7 and 100, asking for 99 stops at
  // 100, so the equality test is needed; an id above the last gives end(), which must be ruled out
  // before reading the entry.
  auto found = std::lower_bound(
      table.begin(), table.end(), id,
      [](const ResourceEntry& entry, int wanted) { return entry.id < wanted; });
  if (found == table.end() || found->id != id)
    return std::nullopt;
  return found->data;
}

}  // namespace

ResourceBundle::ResourceBundle(std::span<const ResourceEntry> data,
                               std::span<const ResourceEntry> strings)
    : data_(data), strings_(strings) {
  // Find's binary search could miss entries in an unordered table, so both orders are settled
  // before any lookup.
  CheckSorted(data_);
  CheckSorted(strings_);
}

ResourceBundle::~ResourceBundle() = default;

std::optional<std::string_view> ResourceBundle::GetRawDataResource(
    int id) const {
  return Find(data_, id);
}

std::optional<std::u16string> ResourceBundle::GetLocalizedString(int id) const {
  std::optional<std::string_view> text = Find(strings_, id);
  if (!text)
    return std::nullopt;
  return UTF8ToUTF16(*text);
}

// static
std::string ResourceBundle::InitSharedInstance(std::string_view locale) {
  // Keeps a repeated call away from InstallShared, whose CHECK allows one bundle at a time.
  if (!g_shared_bundle.Get())
    InstallShared(GetBuiltinResourceTable(), GetBuiltinStringTable());
  return kBuiltinLocale;
}

// static
void ResourceBundle::InitSharedInstanceForTesting(
    std::span<const ResourceEntry> data,
    std::span<const ResourceEntry> strings) {
  InstallShared(data, strings);
}

// static
ResourceBundle* ResourceBundle::GetSharedInstance() {
  return g_shared_bundle.Get();
}

// static
void ResourceBundle::CleanupSharedInstanceForTesting() {
  // Empties the slot so that a later init can install again. Pointers handed out by
  // GetSharedInstance must not be used after this.
  delete g_shared_bundle.Install(nullptr);
}

}  // namespace engine

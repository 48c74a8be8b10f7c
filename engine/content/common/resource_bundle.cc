// Resource lookup by id over an embedded table.
#include "engine/content/common/resource_bundle.h"

#include <algorithm>
#include <atomic>

#include "engine/base/check.h"

namespace engine {
namespace {

std::atomic<ResourceBundle*> g_shared_bundle{nullptr};

void InstallShared(std::span<const ResourceEntry> table) {
  CHECK(!g_shared_bundle.load()) << "the shared resource bundle exists";
  g_shared_bundle.store(new ResourceBundle(table));
}

}  // namespace

ResourceBundle::ResourceBundle(std::span<const ResourceEntry> table)
    : table_(table) {
  for (size_t i = 1; i < table_.size(); ++i) {
    CHECK_LT(table_[i - 1].id, table_[i].id)
        << "resource tables are sorted by id without repeats";
  }
}

ResourceBundle::~ResourceBundle() = default;

std::optional<std::string_view> ResourceBundle::GetRawDataResource(
    int id) const {
  auto found = std::lower_bound(
      table_.begin(), table_.end(), id,
      [](const ResourceEntry& entry, int wanted) { return entry.id < wanted; });
  if (found == table_.end() || found->id != id)
    return std::nullopt;
  return found->data;
}

// static
std::string ResourceBundle::InitSharedInstance(std::string_view locale) {
  InstallShared(GetBuiltinResourceTable());
  return "en-US";
}

// static
void ResourceBundle::InitSharedInstanceForTesting(
    std::span<const ResourceEntry> table) {
  InstallShared(table);
}

// static
ResourceBundle* ResourceBundle::GetSharedInstance() {
  return g_shared_bundle.load();
}

// static
void ResourceBundle::CleanupSharedInstanceForTesting() {
  delete g_shared_bundle.exchange(nullptr);
}

}  // namespace engine

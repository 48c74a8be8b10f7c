// The stored zoom levels of a storage partition.
#include "browser/partition_zoom_level_store.h"

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "engine/base/bind.h"
#include "engine/base/pref_registry.h"
#include "engine/base/pref_service.h"
#include "engine/base/utf_string_conversions.h"

namespace vornelle {

namespace {

// The key of `path`: its UTF-16 code units, little-endian, as bytes.
std::string PartitionKeyOf(const engine::NativePath& path) {
  // A path "/a" becomes the bytes 2F 00 61 00. Splitting with a mask and a shift fixes the byte
  // order, so the stored key doesn't depend on the machine's endianness.
  const std::u16string units = engine::UTF8ToUTF16(path.value());
  std::string bytes;
  bytes.reserve(units.size() * 2);
  for (char16_t unit : units) {
    bytes.push_back(static_cast<char>(unit & 0xFF));
    bytes.push_back(static_cast<char>(unit >> 8));
  }
  return std::to_string(PartitionKeyHash(bytes));
}

}  // namespace

uint32_t PartitionKeyHash(std::string_view bytes) {
  // FNV-1a.
  uint32_t hash = 2166136261u;
  for (char c : bytes) {
    // Without the cast, a signed char such as 0xE9 would sign-extend and flip the upper 24 bits
    // too, giving another key for the same path. The multiplication wraps modulo 2^32.
    hash ^= static_cast<uint8_t>(c);
    hash *= 16777619u;
  }
  return hash;
}

// static
void PartitionZoomLevelStore::RegisterPreferences(
    engine::PrefRegistry* registry) {
  registry->RegisterDictionaryPref(kPartitionDefaultZoomLevelsPreference);
  registry->RegisterDictionaryPref(kPartitionHostZoomLevelsPreference);
}

PartitionZoomLevelStore::PartitionZoomLevelStore(
    engine::PrefService* prefs,
    const engine::NativePath& partition_path)
    : prefs_(prefs), partition_key_(PartitionKeyOf(partition_path)) {}

PartitionZoomLevelStore::~PartitionZoomLevelStore() = default;

void PartitionZoomLevelStore::InitZoomLevelMap(engine::ZoomLevelMap* map) {
  map_ = map;
  if (!prefs_ || !map_)
    return;
  // A missing or non-finite default falls back to 0.0. It must be set before the host levels load,
  // because LoadHostLevels compares each one with the map's default.
  const std::optional<double> stored_default =
      prefs_->GetDict(kPartitionDefaultZoomLevelsPreference)
          .FindDouble(partition_key_);
  map_->SetDefaultZoomLevel(
      stored_default && std::isfinite(*stored_default) ? *stored_default : 0.0);
  if (const engine::GenericValue::Dict* levels =
          prefs_->GetDict(kPartitionHostZoomLevelsPreference)
              .FindDict(partition_key_)) {
    // Passes a copy because LoadHostLevels may replace the very preference that `levels` points
    // into.
    LoadHostLevels(levels->Clone());
  }
  // Subscribing after the load keeps the loaded levels from being written straight back.
  // Unretained holds because the subscription is a member and ends with the store.
  change_subscription_ = map_->AddZoomLevelChangedCallback(
      engine::BindRepeating(&PartitionZoomLevelStore::OnZoomLevelChanged,
                            engine::Unretained(this)));
}

void PartitionZoomLevelStore::LoadHostLevels(
    const engine::GenericValue::Dict& levels) {
  std::vector<std::string> invalid;
  for (const auto [host, value] : levels) {
    const bool is_number = value.is_double() || value.is_int();
    const double level = is_number ? value.GetIfDouble().value_or(0) : 0;
    if (!host.empty() && is_number && std::isfinite(level) &&
        !engine::ZoomValuesEqual(level, map_->GetDefaultZoomLevel())) {
      map_->SetZoomLevelForHost(host, level);
    } else {
      invalid.push_back(host);
    }
  }
  if (invalid.empty())
    return;
  // SetDict replaces the whole preference, so the edit is made on a full copy that keeps the other
  // partitions' entries.
  engine::GenericValue::Dict all =
      prefs_->GetDict(kPartitionHostZoomLevelsPreference).Clone();
  if (engine::GenericValue::Dict* mine = all.FindDict(partition_key_)) {
    for (const std::string& host : invalid)
      mine->Remove(host);
  }
  prefs_->SetDict(kPartitionHostZoomLevelsPreference, std::move(all));
}

void PartitionZoomLevelStore::OnZoomLevelChanged(
    const engine::ZoomLevelMap::Change& change) {
  // A non-finite level is not stored, matching the load, which would drop it.
  if (change.mode != engine::ZoomLevelMap::ChangeMode::kHost || !prefs_ ||
      !std::isfinite(change.zoom_level)) {
    return;
  }
  engine::GenericValue::Dict all =
      prefs_->GetDict(kPartitionHostZoomLevelsPreference).Clone();
  engine::GenericValue::Dict* mine = all.FindDict(partition_key_);
  // The first change in a partition creates its entry; the second lookup yields the dictionary now
  // held inside `all`, so later edits reach what is saved.
  if (!mine) {
    all.Set(partition_key_, engine::GenericValue::Dict());
    mine = all.FindDict(partition_key_);
  }
  // The comparison is approximate: with a default of 0, setting a host from 1.5 to 0.0002 removes
  // it. The partition's entry stays even when this empties it.
  if (engine::ZoomValuesEqual(change.zoom_level, map_->GetDefaultZoomLevel())) {
    mine->Remove(change.host);
  } else {
    mine->Set(change.host, change.zoom_level);
  }
  prefs_->SetDict(kPartitionHostZoomLevelsPreference, std::move(all));
}

}  // namespace vornelle

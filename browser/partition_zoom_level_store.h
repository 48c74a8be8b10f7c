// PartitionZoomLevelStore: the zoom-level delegate a browser context gives
// the engine for one storage partition. When the partition's ZoomLevelMap
// is made it loads the stored default level and host levels into it
// (removing stored host levels that are not valid: an empty host, a value
// that is not a number, a level equal to the default), then writes every
// changed host level back into the context's preferences (a level equal to
// the default removes the host).
//
// The preferences hold, under kPartitionDefaultZoomLevelsPreference, a
// dictionary partition key -> default level and, under
// kPartitionHostZoomLevelsPreference, partition key -> {host -> level}. The
// partition key is the decimal text of PartitionKeyHash of the partition
// path.
//
// Ownership: owned by its storage partition (it lives as long as the
// partition; the preference service outlives both). Threading: UI thread.
#ifndef BROWSER_PARTITION_ZOOM_LEVEL_STORE_H_
#define BROWSER_PARTITION_ZOOM_LEVEL_STORE_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/base/callback_list_subscription.h"
#include "engine/base/native_path.h"
#include "engine/base/values.h"
#include "engine/content/browser/zoom_level_map.h"

namespace engine {
class PrefRegistry;
class PrefService;
}  // namespace engine

namespace vornelle {

inline constexpr char kPartitionDefaultZoomLevelsPreference[] =
    "partition.default_zoom_level";
inline constexpr char kPartitionHostZoomLevelsPreference[] =
    "partition.per_host_zoom_levels";

// A stable 32-bit hash of `bytes` (it names stored data, so it never
// changes between runs or versions).
uint32_t PartitionKeyHash(std::string_view bytes);

class PartitionZoomLevelStore : public engine::ZoomLevelDelegate {
 public:
  // Registers the two dictionaries.
  static void RegisterPreferences(engine::PrefRegistry* registry);

  PartitionZoomLevelStore(engine::PrefService* prefs,
                          const engine::NativePath& partition_path);
  PartitionZoomLevelStore(const PartitionZoomLevelStore&) = delete;
  PartitionZoomLevelStore& operator=(const PartitionZoomLevelStore&) = delete;
  ~PartitionZoomLevelStore() override;

  const std::string& partition_key() const { return partition_key_; }

  // engine::ZoomLevelDelegate:
  void InitZoomLevelMap(engine::ZoomLevelMap* map) override;

 private:
  void LoadHostLevels(const engine::GenericValue::Dict& levels);
  void OnZoomLevelChanged(const engine::ZoomLevelMap::Change& change);

  engine::PrefService* const prefs_;
  engine::ZoomLevelMap* map_ = nullptr;
  engine::CallbackListSubscription change_subscription_;
  const std::string partition_key_;
};

}  // namespace vornelle

#endif  // BROWSER_PARTITION_ZOOM_LEVEL_STORE_H_

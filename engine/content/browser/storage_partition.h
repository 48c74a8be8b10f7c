// StoragePartition: where one browser context keeps its browsing data, and
// the network context that serves it.
#ifndef ENGINE_CONTENT_BROWSER_STORAGE_PARTITION_H_
#define ENGINE_CONTENT_BROWSER_STORAGE_PARTITION_H_

#include <cstdint>
#include <memory>
#include <string>

#include "engine/base/callback.h"
#include "engine/base/native_path.h"

namespace engine {

class CookieManager;
class LocalStorageContext;
class NetworkContext;
class ZoomLevelDelegate;
class ZoomLevelMap;

// Owned by its BrowserContext; UI thread. The network context is created on
// first request; ResetNetworkContext() drops it, as a restart of the network
// service does, and the next request makes a new one. After Shutdown() there
// is none any more and the getters answer null.
class StoragePartition {
 public:
  StoragePartition(NativePath path, bool in_memory);
  StoragePartition(const StoragePartition&) = delete;
  StoragePartition& operator=(const StoragePartition&) = delete;
  ~StoragePartition();

  const NativePath& GetPath() const { return path_; }
  bool in_memory() const { return in_memory_; }

  NetworkContext* GetNetworkContext();
  // Whether a network context exists now (asking for one would make it).
  bool HasNetworkContext() const { return network_context_ != nullptr; }
  // The cookie manager of the network context, for the browser process's own
  // use (the cookie change notifier, the session's cookies).
  CookieManager* GetCookieManagerForBrowserProcess();

  // The partition's local storage (in the file kLocalStorageDatabaseFileName
  // under the path of a persistent partition), made on first use; null
  // after Shutdown().
  LocalStorageContext* GetLocalStorageContext();

  // What ClearData removes.
  enum RemoveDataMask : uint32_t {
    kRemoveDataMaskCookies = 1 << 0,
    kRemoveDataMaskLocalStorage = 1 << 1,
    kRemoveDataMaskAll = 0xFFFFFFFF,
  };
  // Removes the data of `storage_key` (an origin, serialised; every origin
  // when empty) that `remove_mask` names: cookies a request to the origin
  // would send, local storage. Documents of the origin holding a copy of
  // its local storage drop it and read it again. `done` runs once that is
  // done (on disk for a persistent partition).
  void ClearData(uint32_t remove_mask,
                 const std::string& storage_key,
                 OnceClosure done);

  // The zoom levels of the partition's pages (zoom_level_map.h), made with
  // the partition. The browser context's delegate for it, when it gives one,
  // is kept beside it and told the map (see
  // BrowserContext::CreateZoomLevelDelegate).
  ZoomLevelMap* GetZoomLevelMap() { return zoom_level_map_.get(); }
  void SetZoomLevelDelegate(std::unique_ptr<ZoomLevelDelegate> delegate);

  void ResetNetworkContext();
  void Shutdown();
  bool is_shut_down() const { return shut_down_; }

 private:
  const NativePath path_;
  const bool in_memory_;
  bool shut_down_ = false;
  std::unique_ptr<NetworkContext> network_context_;
  std::unique_ptr<LocalStorageContext> local_storage_;
  std::unique_ptr<ZoomLevelMap> zoom_level_map_;
  // Declared after the map: it goes first (it watches the map).
  std::unique_ptr<ZoomLevelDelegate> zoom_level_delegate_;
};

}  // namespace engine

#endif  // ENGINE_CONTENT_BROWSER_STORAGE_PARTITION_H_

// StoragePartition: where one browser context keeps its browsing data, and
// the network context that serves it.
#ifndef ENGINE_CONTENT_BROWSER_STORAGE_PARTITION_H_
#define ENGINE_CONTENT_BROWSER_STORAGE_PARTITION_H_

#include <memory>

#include "engine/base/native_path.h"

namespace engine {

class CookieManager;
class NetworkContext;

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

  void ResetNetworkContext();
  void Shutdown();
  bool is_shut_down() const { return shut_down_; }

 private:
  const NativePath path_;
  const bool in_memory_;
  bool shut_down_ = false;
  std::unique_ptr<NetworkContext> network_context_;
};

}  // namespace engine

#endif  // ENGINE_CONTENT_BROWSER_STORAGE_PARTITION_H_

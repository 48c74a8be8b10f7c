// NetworkContext: the network state of one storage partition.
#ifndef ENGINE_CONTENT_BROWSER_NETWORK_CONTEXT_H_
#define ENGINE_CONTENT_BROWSER_NETWORK_CONTEXT_H_

#include <memory>

#include "engine/base/native_path.h"

namespace engine {

class CookieManager;

inline constexpr char kCookieDatabaseFileName[] = "Cookies";

// For now it holds the partition's cookie manager (its store in memory for an
// in-memory partition, in the file kCookieDatabaseFileName under |path|
// otherwise) only; the network work adds
// the URL loader factories, the HTTP cache (under |path| for a persistent
// partition), proxy and TLS configuration and host resolution. Owned by its
// StoragePartition; UI thread.
class NetworkContext {
 public:
  NetworkContext(NativePath path, bool in_memory);
  NetworkContext(const NetworkContext&) = delete;
  NetworkContext& operator=(const NetworkContext&) = delete;
  // Disconnects the cookie manager's listeners.
  ~NetworkContext();

  const NativePath& path() const { return path_; }
  bool in_memory() const { return in_memory_; }
  CookieManager* GetCookieManager() { return cookie_manager_.get(); }

 private:
  const NativePath path_;
  const bool in_memory_;
  std::unique_ptr<CookieManager> cookie_manager_;
};

}  // namespace engine

#endif  // ENGINE_CONTENT_BROWSER_NETWORK_CONTEXT_H_

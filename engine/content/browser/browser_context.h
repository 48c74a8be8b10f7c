// BrowserContext: the engine's view of one browsing session (a partition):
// where its data lives, whether it is kept in memory only, the services and
// data other components attach to it, and its storage partition.
#ifndef ENGINE_CONTENT_BROWSER_BROWSER_CONTEXT_H_
#define ENGINE_CONTENT_BROWSER_BROWSER_CONTEXT_H_

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/base/native_path.h"
#include "engine/base/supports_user_data.h"

namespace engine {

class DownloadManager;
class KeyedService;
class StoragePartition;
class ZoomLevelDelegate;

// The embedder derives its context from this class and owns it. UI thread.
//
// Teardown, driven by the embedder's destructor (the base destructor does
// whatever was left undone): NotifyWillBeDestroyed() marks the context as
// shutting down, so that no new keyed service is built and nothing reconnects
// to it; DestroyKeyedServices(); ShutdownStoragePartitions(). User data goes
// last, with the base.
class BrowserContext : public SupportsUserData {
 public:
  BrowserContext();
  BrowserContext(const BrowserContext&) = delete;
  BrowserContext& operator=(const BrowserContext&) = delete;
  ~BrowserContext() override;

  // The directory of the context's data; for an in-memory context a
  // directory nothing is written to by the engine.
  virtual NativePath GetPath() const = 0;
  // True for a context that keeps its browsing data in memory only.
  virtual bool IsOffTheRecord() const = 0;

  // Keyed services by name (see KeyedServiceFactory). SetKeyedService takes
  // ownership and returns the service; a name that is taken is a programming
  // error, and once the context is shutting down the service is destroyed at
  // once and null returned.
  KeyedService* GetKeyedService(std::string_view name) const;
  KeyedService* SetKeyedService(std::string_view name,
                                std::unique_ptr<KeyedService> service);
  // Shuts every keyed service down, then destroys them, newest first.
  void DestroyKeyedServices();

  // Created on first request. Null for the download manager once the
  // context is shutting down and it did not exist.
  StoragePartition* GetDefaultStoragePartition();
  DownloadManager* GetDownloadManager();
  // What keeps the zoom levels of the partition at `partition_path` (asked
  // once, when the partition is made); none by default.
  virtual std::unique_ptr<ZoomLevelDelegate> CreateZoomLevelDelegate(
      const NativePath& partition_path);
  // The download manager when one was created; never creates it.
  DownloadManager* GetExistingDownloadManager() const {
    return download_manager_.get();
  }
  void ShutdownStoragePartitions();

  void NotifyWillBeDestroyed();
  bool IsShuttingDown() const { return shutting_down_; }

 private:
  bool shutting_down_ = false;
  // In creation order.
  std::vector<std::pair<std::string, std::unique_ptr<KeyedService>>>
      keyed_services_;
  std::unique_ptr<StoragePartition> default_storage_partition_;
  std::unique_ptr<DownloadManager> download_manager_;
};

}  // namespace engine

#endif  // ENGINE_CONTENT_BROWSER_BROWSER_CONTEXT_H_

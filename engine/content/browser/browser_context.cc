// The browser-context base: keyed services, storage partition, downloads.
#include "engine/content/browser/browser_context.h"

#include "engine/base/check.h"
#include "engine/content/browser/download_manager.h"
#include "engine/content/browser/keyed_service.h"
#include "engine/content/browser/storage_partition.h"
#include "engine/content/browser/zoom_level_map.h"

namespace engine {

// Keeps what belongs to one browsing session and takes it down in a fixed order. Callers get raw
// pointers while the context keeps ownership, and the partition and download manager are built on
// first request. Teardown sets shutting_down_ first, which keeps new services and a new download
// manager from being added while the rest runs. Services go next, then the partition is shut down,
// then the download manager goes.
BrowserContext::BrowserContext() = default;

BrowserContext::~BrowserContext() {
  NotifyWillBeDestroyed();
  DestroyKeyedServices();
  ShutdownStoragePartitions();
  if (download_manager_)
    download_manager_->Shutdown();
  download_manager_.reset();
  // Runs in the body, so user data is dropped while the partition object, though shut down, still
  // exists; members die only after the body ends.
  ClearAllUserData();
}

KeyedService* BrowserContext::GetKeyedService(std::string_view name) const {
  for (const auto& [service_name, service] : keyed_services_) {
    if (service_name == name)
      return service.get();
  }
  return nullptr;
}

KeyedService* BrowserContext::SetKeyedService(
    std::string_view name,
    std::unique_ptr<KeyedService> service) {
  CHECK(service);
  CHECK(!GetKeyedService(name)) << "keyed service " << name << " exists";
  if (shutting_down_)
    return nullptr;
  keyed_services_.emplace_back(std::string(name), std::move(service));
  return keyed_services_.back().second.get();
}

void BrowserContext::DestroyKeyedServices() {
  for (auto it = keyed_services_.rbegin(); it != keyed_services_.rend(); ++it)
    it->second->Shutdown();
  // A destructor may still look its siblings up: pop one at a time.
  while (!keyed_services_.empty()) {
    // The entry stays in the list, emptied, until the destructor has run. While b of [a, b] dies,
    // a lookup of a still finds it and a lookup of b returns null.
    std::unique_ptr<KeyedService> service =
        std::move(keyed_services_.back().second);
    service.reset();
    keyed_services_.pop_back();
  }
}

StoragePartition* BrowserContext::GetDefaultStoragePartition() {
  if (!default_storage_partition_) {
    default_storage_partition_ =
        std::make_unique<StoragePartition>(GetPath(), IsOffTheRecord());
    // The member is already set here, so an override that asks for the default partition gets this
    // one instead of building another.
    default_storage_partition_->SetZoomLevelDelegate(
        CreateZoomLevelDelegate(GetPath()));
    if (shutting_down_)
      default_storage_partition_->Shutdown();
  }
  return default_storage_partition_.get();
}

std::unique_ptr<ZoomLevelDelegate> BrowserContext::CreateZoomLevelDelegate(
    const NativePath& partition_path) {
  return nullptr;
}

DownloadManager* BrowserContext::GetDownloadManager() {
  if (!download_manager_ && !shutting_down_)
    download_manager_ = std::make_unique<DownloadManager>(this);
  return download_manager_.get();
}

void BrowserContext::ShutdownStoragePartitions() {
  // The partition is shut down but not freed, so pointers to it stay valid until the context dies.
  if (default_storage_partition_)
    default_storage_partition_->Shutdown();
}

void BrowserContext::NotifyWillBeDestroyed() {
  shutting_down_ = true;
}

}  // namespace engine

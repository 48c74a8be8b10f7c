/*
 * Owns a context's download items and hands out raw pointers, which survive growth of the list
 * because each item is its own heap object. Shutdown bars new items, cancels those in progress,
 * then tells observers. The destructor runs it first, so the items are already done when
 * destroyed.
 */
#include "engine/content/browser/download_manager.h"

namespace engine {

DownloadManager::~DownloadManager() {
  Shutdown();
  // Items go newest first; each tells its observers.
  while (!items_.empty())
    items_.pop_back();
}

DownloadItem* DownloadManager::CreateSavePageItem(NativePath target_path,
                                                  CanonicalUrl url,
                                                  std::string mime_type) {
  if (shut_down_)
    return nullptr;
  items_.push_back(
      std::make_unique<DownloadItem>(next_id_++, std::move(target_path),
                                     std::move(url), std::move(mime_type)));
  DownloadItem* item = items_.back().get();
  for (Observer& observer : observers_)
    observer.OnDownloadCreated(this, item);
  return item;
}

std::vector<DownloadItem*> DownloadManager::GetAllDownloads() const {
  std::vector<DownloadItem*> items;
  for (const std::unique_ptr<DownloadItem>& item : items_)
    items.push_back(item.get());
  return items;
}

void DownloadManager::Shutdown() {
  if (shut_down_)
    return;
  // Set before the cancelling, so an observer reacting to it gets null from CreateSavePageItem.
  shut_down_ = true;
  // An observer may drop the item it hears of: walk a copy.
  for (DownloadItem* item : GetAllDownloads())
    item->Cancel();
  for (Observer& observer : observers_)
    observer.ManagerGoingDown(this);
}

}  // namespace engine

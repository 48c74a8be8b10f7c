/*
 * Moves each item one way, from in progress to a single end state. Cancel, Complete and Interrupt
 * all go through Finish, where the first to arrive wins and later ones are dropped without a
 * notification.
 */
#include "engine/content/browser/download_item.h"

#include <utility>

namespace engine {

DownloadItem::DownloadItem(uint32_t id,
                           NativePath target_path,
                           CanonicalUrl url,
                           std::string mime_type)
    : id_(id),
      target_path_(std::move(target_path)),
      url_(std::move(url)),
      mime_type_(std::move(mime_type)) {}

DownloadItem::~DownloadItem() {
  // This runs before the members are destroyed, so observers can still read the item's getters
  // here.
  for (Observer& observer : observers_)
    observer.OnDownloadDestroyed(this);
}

void DownloadItem::Cancel() {
  Finish(DownloadState::kCancelled, DownloadInterruptReason::kNone);
}

void DownloadItem::UpdateProgress(int64_t received_bytes, int64_t total_bytes) {
  if (IsDone())
    return;
  received_bytes_ = received_bytes;
  total_bytes_ = total_bytes;
  NotifyUpdated();
}

void DownloadItem::Complete() {
  Finish(DownloadState::kComplete, DownloadInterruptReason::kNone);
}

void DownloadItem::Interrupt(DownloadInterruptReason reason) {
  Finish(DownloadState::kInterrupted, reason);
}

void DownloadItem::Finish(DownloadState state, DownloadInterruptReason reason) {
  if (IsDone())
    return;
  // State and reason are both set before observers hear, so they read a matching pair.
  state_ = state;
  reason_ = reason;
  NotifyUpdated();
}

void DownloadItem::NotifyUpdated() {
  for (Observer& observer : observers_)
    observer.OnDownloadUpdated(this);
}

}  // namespace engine

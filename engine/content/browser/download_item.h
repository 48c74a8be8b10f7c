// DownloadItem: one download of a browser context's DownloadManager: where
// it goes, its state and progress, told to its observers. The work behind
// it (for now a saved page: save_page_job.h) drives it through
// UpdateProgress, Complete and Interrupt; Cancel stops it from outside.
//
// Ownership: owned by its DownloadManager, which destroys its items when it
// goes (observers hear OnDownloadDestroyed). Threading: the UI thread.
#ifndef ENGINE_CONTENT_BROWSER_DOWNLOAD_ITEM_H_
#define ENGINE_CONTENT_BROWSER_DOWNLOAD_ITEM_H_

#include <cstdint>
#include <string>

#include "engine/base/native_path.h"
#include "engine/base/observer_list.h"
#include "engine/content/common/canonical_url.h"

namespace engine {

// The engine's download states.
enum class DownloadState : int32_t {
  kInProgress = 0,
  kComplete = 1,
  kCancelled = 2,
  kInterrupted = 3,
  kMaxValue = kInterrupted,
};

// Why a download was interrupted (the engine's numbering).
enum class DownloadInterruptReason : int32_t {
  kNone = 0,
  kFileFailed = 1,
  kNetworkFailed = 2,
  // The page being saved went (its contents, or its renderer's document).
  kPageGone = 3,
  // The browser context is shutting down.
  kShutdown = 4,
  kMaxValue = kShutdown,
};

class DownloadItem {
 public:
  class Observer {
   public:
    // The state or the progress changed.
    virtual void OnDownloadUpdated(DownloadItem* item) {}
    // The item is being destroyed; it must not be used afterwards.
    virtual void OnDownloadDestroyed(DownloadItem* item) {}

   protected:
    virtual ~Observer() = default;
  };

  DownloadItem(uint32_t id,
               NativePath target_path,
               CanonicalUrl url,
               std::string mime_type);
  DownloadItem(const DownloadItem&) = delete;
  DownloadItem& operator=(const DownloadItem&) = delete;
  ~DownloadItem();

  void AddObserver(Observer* observer) { observers_.AddObserver(observer); }
  void RemoveObserver(Observer* observer) {
    observers_.RemoveObserver(observer);
  }

  uint32_t GetId() const { return id_; }
  const NativePath& GetTargetFilePath() const { return target_path_; }
  const CanonicalUrl& GetUrl() const { return url_; }
  const std::string& GetMimeType() const { return mime_type_; }
  DownloadState GetState() const { return state_; }
  DownloadInterruptReason GetLastReason() const { return reason_; }
  // Complete, cancelled or interrupted: nothing changes any more.
  bool IsDone() const { return state_ != DownloadState::kInProgress; }
  int64_t GetReceivedBytes() const { return received_bytes_; }
  // -1 while unknown.
  int64_t GetTotalBytes() const { return total_bytes_; }

  // Stops an item in progress (state cancelled); nothing for a done one.
  void Cancel();

  // For the work behind the item; each does nothing once the item is done.
  void UpdateProgress(int64_t received_bytes, int64_t total_bytes);
  void Complete();
  void Interrupt(DownloadInterruptReason reason);

 private:
  void Finish(DownloadState state, DownloadInterruptReason reason);
  void NotifyUpdated();

  const uint32_t id_;
  const NativePath target_path_;
  const CanonicalUrl url_;
  const std::string mime_type_;
  DownloadState state_ = DownloadState::kInProgress;
  DownloadInterruptReason reason_ = DownloadInterruptReason::kNone;
  int64_t received_bytes_ = 0;
  int64_t total_bytes_ = -1;
  ObserverList<Observer> observers_;
};

}  // namespace engine

#endif  // ENGINE_CONTENT_BROWSER_DOWNLOAD_ITEM_H_

// DownloadManager: the downloads of one browser context.
#ifndef ENGINE_CONTENT_BROWSER_DOWNLOAD_MANAGER_H_
#define ENGINE_CONTENT_BROWSER_DOWNLOAD_MANAGER_H_

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/base/native_path.h"
#include "engine/base/observer_list.h"
#include "engine/content/browser/download_item.h"
#include "engine/content/common/canonical_url.h"

namespace engine {

class BrowserContext;

// For now the items are those of saved pages (WebContents::SavePage); the
// downloads work adds the embedder's delegate and the transfers. Owned by
// its BrowserContext, which it never outlives; UI thread.
class DownloadManager {
 public:
  class Observer {
   public:
    // A new item, told before anything else happens to it.
    virtual void OnDownloadCreated(DownloadManager* manager,
                                   DownloadItem* item) {}
    // The manager shuts down (its items are cancelled first) or is being
    // destroyed; it must not be used after this.
    virtual void ManagerGoingDown(DownloadManager* manager) {}

   protected:
    virtual ~Observer() = default;
  };

  explicit DownloadManager(BrowserContext* context) : context_(context) {}
  DownloadManager(const DownloadManager&) = delete;
  DownloadManager& operator=(const DownloadManager&) = delete;
  // Shuts down when that has not happened, then destroys the items.
  ~DownloadManager();

  void AddObserver(Observer* observer) { observers_.AddObserver(observer); }
  void RemoveObserver(Observer* observer) {
    observers_.RemoveObserver(observer);
  }

  // A new item in progress for a saved page at `target_path`, told to the
  // observers; null after Shutdown().
  DownloadItem* CreateSavePageItem(NativePath target_path,
                                   CanonicalUrl url,
                                   std::string mime_type);
  // The items, oldest first.
  std::vector<DownloadItem*> GetAllDownloads() const;

  BrowserContext* browser_context() const { return context_; }

  // A download asked for (a page's contents, the embedder): the URL and the
  // request headers to send, by name.
  struct DownloadRequest {
    CanonicalUrl url;
    std::vector<std::pair<std::string, std::string>> headers;
  };
  // Takes the request; the downloads work starts the transfer. Ignored
  // after Shutdown().
  void DownloadUrl(DownloadRequest request) {
    if (!shut_down_)
      requests_.push_back(std::move(request));
  }
  // The requests taken so far, oldest first.
  const std::vector<DownloadRequest>& requests() const { return requests_; }

  // Stops every download (items in progress are cancelled) and tells the
  // observers; the main parts call it for every context before the main
  // loop's tasks stop. Calling it again does nothing.
  void Shutdown();
  bool is_shut_down() const { return shut_down_; }

 private:
  BrowserContext* const context_;
  bool shut_down_ = false;
  std::vector<DownloadRequest> requests_;
  uint32_t next_id_ = 1;
  std::vector<std::unique_ptr<DownloadItem>> items_;
  ObserverList<Observer> observers_;
};

}  // namespace engine

#endif  // ENGINE_CONTENT_BROWSER_DOWNLOAD_MANAGER_H_

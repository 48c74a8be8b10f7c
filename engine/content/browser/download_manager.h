// DownloadManager: the downloads of one browser context.
#ifndef ENGINE_CONTENT_BROWSER_DOWNLOAD_MANAGER_H_
#define ENGINE_CONTENT_BROWSER_DOWNLOAD_MANAGER_H_

namespace engine {

class BrowserContext;

// A shell for now: the downloads work adds the items, the embedder's delegate
// and the transfers, which Shutdown() will cancel. Owned by its
// BrowserContext, which it never outlives; UI thread.
class DownloadManager {
 public:
  explicit DownloadManager(BrowserContext* context) : context_(context) {}
  DownloadManager(const DownloadManager&) = delete;
  DownloadManager& operator=(const DownloadManager&) = delete;
  ~DownloadManager() = default;

  BrowserContext* browser_context() const { return context_; }

  // Stops every download; the main parts call it for every context before
  // the main loop's tasks stop. Calling it again does nothing.
  void Shutdown() { shut_down_ = true; }
  bool is_shut_down() const { return shut_down_; }

 private:
  BrowserContext* const context_;
  bool shut_down_ = false;
};

}  // namespace engine

#endif  // ENGINE_CONTENT_BROWSER_DOWNLOAD_MANAGER_H_

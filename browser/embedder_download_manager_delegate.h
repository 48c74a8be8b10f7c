// EmbedderDownloadManagerDelegate: the runtime's answers to the download
// manager of one browser context.
#ifndef BROWSER_EMBEDDER_DOWNLOAD_MANAGER_DELEGATE_H_
#define BROWSER_EMBEDDER_DOWNLOAD_MANAGER_DELEGATE_H_

namespace engine {
class DownloadManager;
}

namespace vornelle {

// A placeholder the browser context creates on first request and owns: the
// downloads work adds target-path choice (the save dialog, the session's
// download events) and the file-type descriptions. The download manager is
// the context's and outlives the delegate. UI thread.
class EmbedderDownloadManagerDelegate {
 public:
  explicit EmbedderDownloadManagerDelegate(engine::DownloadManager* manager);
  EmbedderDownloadManagerDelegate(const EmbedderDownloadManagerDelegate&) =
      delete;
  EmbedderDownloadManagerDelegate& operator=(
      const EmbedderDownloadManagerDelegate&) = delete;
  ~EmbedderDownloadManagerDelegate();

  engine::DownloadManager* download_manager() const { return manager_; }

 private:
  engine::DownloadManager* const manager_;
};

}  // namespace vornelle

#endif  // BROWSER_EMBEDDER_DOWNLOAD_MANAGER_DELEGATE_H_

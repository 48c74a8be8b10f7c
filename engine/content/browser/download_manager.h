// DownloadManager: the downloads of one browser context.
#ifndef ENGINE_CONTENT_BROWSER_DOWNLOAD_MANAGER_H_
#define ENGINE_CONTENT_BROWSER_DOWNLOAD_MANAGER_H_

#include <string>
#include <utility>
#include <vector>

#include "engine/content/common/canonical_url.h"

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

  // Stops every download; the main parts call it for every context before
  // the main loop's tasks stop. Calling it again does nothing.
  void Shutdown() { shut_down_ = true; }
  bool is_shut_down() const { return shut_down_; }

 private:
  BrowserContext* const context_;
  bool shut_down_ = false;
  std::vector<DownloadRequest> requests_;
};

}  // namespace engine

#endif  // ENGINE_CONTENT_BROWSER_DOWNLOAD_MANAGER_H_

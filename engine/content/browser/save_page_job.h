// SavePageJob: one save of a page (WebContents::SavePage). It creates the
// save's DownloadItem, asks the main frame's renderer for the document cut
// at its links, fetches the linked resources one after the other through
// the page's own loader factories, and writes the files on a pool thread:
// each file to a temporary file renamed into place, so a reader never sees
// a half-written one. The item completes once everything is on disk, and
// is interrupted when the renderer gives no document, a file cannot be
// written, or the page goes first; cancelling the item stops the job.
//
// A resource that fails to load (an error, a status that is not 2xx, a
// body over kMaxSavedResourceBytes) is left out: its links stay as they
// were.
//
// Ownership: the jobs of a contents hang on it as user data and go with it.
// Threading: the UI thread, but for the writes.
#ifndef ENGINE_CONTENT_BROWSER_SAVE_PAGE_JOB_H_
#define ENGINE_CONTENT_BROWSER_SAVE_PAGE_JOB_H_

#include <cstddef>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/base/native_path.h"
#include "engine/base/weak_ptr.h"
#include "engine/content/browser/download_item.h"
#include "engine/content/browser/save_page_type.h"
#include "engine/content/interfaces/frame_save_page_messages.h"
#include "engine/ipc/data_pipe.h"
#include "engine/ipc/data_pipe_watcher.h"
#include "engine/net/url_loader.h"

namespace engine {

class DownloadManager;
class WebContents;

inline constexpr size_t kMaxSavedResourceBytes = 64u << 20;

class SavePageJob : public DownloadItem::Observer, public UrlLoaderClient {
 public:
  // Starts a save of `contents`' page; false (nothing made) when it has no
  // live main frame with a committed document or `downloads` makes no item.
  static bool Start(WebContents* contents,
                    DownloadManager* downloads,
                    const NativePath& main_file,
                    const NativePath& resources_dir,
                    SavePageType type);

  SavePageJob(const SavePageJob&) = delete;
  SavePageJob& operator=(const SavePageJob&) = delete;
  // Interrupts an item still in progress (the page went).
  ~SavePageJob() override;

  // DownloadItem::Observer:
  void OnDownloadUpdated(DownloadItem* item) override;
  void OnDownloadDestroyed(DownloadItem* item) override;

  // UrlLoaderClient:
  void OnReceiveRedirect(const UrlRedirectRecord& redirect,
                         const LoaderResponseHead& head) override;
  void OnReceiveResponse(LoaderResponseHead head,
                         ipc::DataPipeConsumer body) override;
  void OnUploadProgress(int64_t current, int64_t total) override {}
  void OnComplete(const LoadCompletionStatus& status) override;

 private:
  struct Resource {
    CanonicalUrl url;
    bool loaded = false;
    std::string mime_type;
    std::string body;
  };

  SavePageJob(WebContents* contents,
              DownloadItem* item,
              NativePath main_file,
              NativePath resources_dir,
              SavePageType type);

  void OnSerialized(std::optional<SavePageReplyRecord> reply);
  void FetchNext();
  void ReadBody();
  // The current resource's load ended; `loaded` says whether it is kept.
  void EndFetch(bool loaded);
  void WriteFiles();
  void OnWritten(bool written);
  // Ends the job with the item in its final state (`reason` kNone:
  // complete); the job is destroyed soon after.
  void Finish(DownloadInterruptReason reason);

  WeakPtr<WebContents> contents_;
  DownloadItem* item_;
  const NativePath main_file_;
  const NativePath resources_dir_;
  const SavePageType type_;
  bool finished_ = false;

  SavePageReplyRecord document_;
  std::vector<Resource> resources_;
  size_t next_ = 0;
  int64_t received_bytes_ = 0;

  // The load of resources_[next_ - 1]; it runs while `fetching_`, and the
  // loader and its body's watcher (which may be the callers that end it)
  // stay until the next fetch or the job's end.
  bool fetching_ = false;
  std::unique_ptr<UrlLoader> loader_;
  int redirects_ = 0;
  ipc::DataPipeConsumer body_;
  std::unique_ptr<ipc::DataPipeWatcher> watcher_;
  bool body_done_ = false;
  bool load_done_ = false;
  bool load_failed_ = false;

  WeakPtrFactory<SavePageJob> weak_factory_{this};
};

}  // namespace engine

#endif  // ENGINE_CONTENT_BROWSER_SAVE_PAGE_JOB_H_

// SavePageHandler: one request of a script to save a page. It starts the
// engine's save, finds the download item the save creates, follows it to
// its end and settles the script's promise: resolved when the item
// completes, rejected when the save cannot start, produces no item, ends
// in another state, or loses its item or download manager first (the
// engine interrupts the item of a page that goes).
//
// Ownership: owns itself; gone once it has settled the promise (in a task
// of its own, so engine teardown never runs script). Threading: UI thread.
#ifndef BROWSER_SAVE_PAGE_HANDLER_H_
#define BROWSER_SAVE_PAGE_HANDLER_H_

#include "common/script_promise_base.h"
#include "engine/base/native_path.h"
#include "engine/base/weak_ptr.h"
#include "engine/content/browser/download_item.h"
#include "engine/content/browser/download_manager.h"
#include "engine/content/browser/save_page_type.h"

namespace engine {
class WebContents;
}

namespace vornelle {

// The rejection texts.
inline constexpr char kSavePageRefusedError[] =
    "Failed to start saving the page";
inline constexpr char kSavePageFailedError[] =
    "The page was not saved: the save was cancelled or interrupted";

class SavePageHandler : public engine::DownloadManager::Observer,
                        public engine::DownloadItem::Observer {
 public:
  SavePageHandler(engine::WebContents* contents, ScriptPromiseBase promise);
  SavePageHandler(const SavePageHandler&) = delete;
  SavePageHandler& operator=(const SavePageHandler&) = delete;

  // Saves the page to `full_path` (resources beside it, in the directory
  // named after its base name without extension followed by "_files");
  // returns whether the engine started. The handler is gone or on its own
  // afterwards: the caller does not keep it.
  bool Handle(const engine::NativePath& full_path,
              engine::SavePageType save_type,
              engine::DownloadManager* downloads);

  // engine::DownloadManager::Observer:
  void OnDownloadCreated(engine::DownloadManager* manager,
                         engine::DownloadItem* item) override;
  void ManagerGoingDown(engine::DownloadManager* manager) override;
  // engine::DownloadItem::Observer:
  void OnDownloadUpdated(engine::DownloadItem* item) override;
  void OnDownloadDestroyed(engine::DownloadItem* item) override;

  // The resources directory of a save to `full_path`.
  static engine::NativePath ResourcesDirFor(
      const engine::NativePath& full_path);

 private:
  ~SavePageHandler() override;

  // Settles the promise (null `error`: resolves), stops observing and
  // deletes the handler.
  void Settle(const char* error);

  engine::WeakPtr<engine::WebContents> contents_;
  ScriptPromiseBase promise_;
  engine::DownloadManager* manager_ = nullptr;
  engine::DownloadItem* item_ = nullptr;
  // Only items created while the engine starts the save are this save's.
  bool starting_ = false;
};

}  // namespace vornelle

#endif  // BROWSER_SAVE_PAGE_HANDLER_H_

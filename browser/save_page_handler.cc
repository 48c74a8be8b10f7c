/*
 * Runs one page save from the engine's start call to the settling of a script promise. Handle
 * observes the download manager while the engine starts, takes an item announced in that window,
 * then checks and follows it. Callbacks arriving during the start only record state, because
 * Handle is still on the stack; later ones may end in Settle. Settle deletes the object, so no
 * member may be touched after it returns.
 */
#include "browser/save_page_handler.h"

#include <tuple>
#include <utility>

#include "common/promise_settle_scope.h"
#include "engine/base/bind.h"
#include "engine/base/single_thread_task_runner.h"
#include "engine/content/browser/web_contents.h"

namespace vornelle {

SavePageHandler::SavePageHandler(engine::WebContents* contents,
                                 ScriptPromiseBase promise)
    : contents_(contents ? contents->GetWeakPtr()
                         : engine::WeakPtr<engine::WebContents>()),
      promise_(std::move(promise)) {}

SavePageHandler::~SavePageHandler() {
  // A pointer still set means a live registration; the callbacks null it when its object goes, so
  // nothing is removed twice.
  if (item_)
    item_->RemoveObserver(this);
  if (manager_)
    manager_->RemoveObserver(this);
}

// static
engine::NativePath SavePageHandler::ResourcesDirFor(
    const engine::NativePath& full_path) {
  // "/tmp/page.html" gives "/tmp/page_files".
  return full_path.DirName().Append(
      full_path.BaseName().RemoveExtension().value() + "_files");
}

bool SavePageHandler::Handle(const engine::NativePath& full_path,
                             engine::SavePageType save_type,
                             engine::DownloadManager* downloads) {
  bool started = false;
  if (contents_ && downloads) {
    manager_ = downloads;
    // Observing comes before SavePage because the item may be announced inside that call.
    manager_->AddObserver(this);
    starting_ = true;
    started = contents_->SavePage(full_path, ResourcesDirFor(full_path),
                                  save_type, downloads);
    starting_ = false;
  }
  if (!started) {
    Settle(kSavePageRefusedError);
    return false;
  }
  if (!item_) {
    // Started, yet no item to follow: nothing would ever settle the promise.
    Settle(kSavePageRefusedError);
    return true;
  }
  // The item may have ended already (while its creation was told).
  OnDownloadUpdated(item_);
  return true;
}

void SavePageHandler::OnDownloadCreated(engine::DownloadManager* manager,
                                        engine::DownloadItem* item) {
  if (!starting_ || item_)
    return;
  item_ = item;
  item_->AddObserver(this);
}

void SavePageHandler::ManagerGoingDown(engine::DownloadManager* manager) {
  manager_->RemoveObserver(this);
  manager_ = nullptr;
  if (!starting_)
    Settle(kSavePageFailedError);
}

void SavePageHandler::OnDownloadUpdated(engine::DownloadItem* item) {
  // Settling during the start would delete the handler under Handle, which calls this again once
  // `starting_` is cleared.
  if (starting_ || !item->IsDone())
    return;
  Settle(item->GetState() == engine::DownloadState::kComplete
             ? nullptr
             : kSavePageFailedError);
}

void SavePageHandler::OnDownloadDestroyed(engine::DownloadItem* item) {
  item_->RemoveObserver(this);
  item_ = nullptr;
  // While the engine starts, Handle finds the item gone and rejects.
  if (!starting_)
    Settle(kSavePageFailedError);
}

void SavePageHandler::Settle(const char* error) {
  // The promise is moved into the task and so outlives the handler. `error` is bound as a bare
  // pointer, so it must be null or point to static text, as both constants do.
  engine::SingleThreadTaskRunner::GetCurrentDefault()->PostTask(
      FROM_HERE, engine::BindOnce(
                     [](ScriptPromiseBase promise, const char* error) {
                       PromiseSettleScope scope(promise);
                       if (error)
                         std::ignore = promise.RejectWithErrorMessage(error);
                       else
                         std::ignore = promise.ResolveWithUndefined();
                     },
                     std::move(promise_), error));
  delete this;
}

}  // namespace vornelle

/*
 * Runs one page save as a chain of callbacks on the UI thread, with a single step on a thread
 * pool. Start hangs a job on the contents and asks the frame for the document; OnSerialized then
 * leads to FetchNext, which loads one resource at a time. The loader and the body pipe report
 * separately, and EndFetch closes the load and posts the next FetchNext, until WriteFiles builds
 * the output and hands it to the pool. The flags finished_ and fetching_ turn late callbacks into
 * no-ops. Finish settles the item once and posts the job's removal, so the job is not destroyed
 * under its caller.
 */
#include "engine/content/browser/save_page_job.h"

#include <algorithm>
#include <random>
#include <utility>

#include "engine/base/bind.h"
#include "engine/base/file_util.h"
#include "engine/base/single_thread_task_runner.h"
#include "engine/base/supports_user_data.h"
#include "engine/base/thread_pool.h"
#include "engine/content/browser/download_manager.h"
#include "engine/content/browser/render_frame_host_impl.h"
#include "engine/content/browser/save_page_files.h"
#include "engine/content/browser/web_contents.h"

namespace engine {

namespace {

// The count is raised before it is tested: for each resource 20 redirects are followed, and the
// 21st ends its load as failed.
constexpr int kMaxSaveRedirects = 20;

// Only the address matters, as the key of the user data; the value is not read.
const char kSavePageJobsKey = 0;

// The saves of one contents, destroyed with it.
class SavePageJobs : public SupportsUserData::Data {
 public:
  static SavePageJobs* Get(WebContents* contents) {
    // The cast holds because the key is local to this file and is set with nothing but a
    // SavePageJobs.
    return static_cast<SavePageJobs*>(contents->GetUserData(&kSavePageJobsKey));
  }
  static SavePageJobs* GetOrCreate(WebContents* contents) {
    if (SavePageJobs* jobs = Get(contents))
      return jobs;
    contents->SetUserData(&kSavePageJobsKey, std::make_unique<SavePageJobs>());
    return Get(contents);
  }

  // Held by pointer, so a job keeps its address when the vector grows; the item and the loader
  // hold that address as observer and client.
  std::vector<std::unique_ptr<SavePageJob>> jobs;
};

// What a save writes, made on the UI thread and written on the pool.
struct SaveOutput {
  // Everything here is held by value, so the pool task needs nothing from the job, which may be
  // gone while it runs.
  NativePath main_file;
  std::string main;
  // With `make_dir`: the resources directory and its files (name, bytes).
  bool make_dir = false;
  NativePath dir;
  std::vector<std::pair<std::string, std::string>> files;
};

// Writes the resources before the main file, so a new document does not appear ahead of the files
// its links name. The first failure ends the work, before the main file is touched.
bool WriteSaveOutput(SaveOutput output) {
  if (output.make_dir) {
    if (!CreateDirectory(output.dir))
      return false;
    for (const auto& [name, bytes] : output.files) {
      if (!WriteFileAtomically(output.dir.Append(name), bytes))
        return false;
    }
  }
  return WriteFileAtomically(output.main_file, output.main);
}

std::string RandomBoundary() {
  static constexpr char kChars[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device random;
  std::string boundary = "----MultipartBoundary--";
  // sizeof counts the closing null, so one is taken off: the index stays in 0..61, the 62 letters
  // and digits.
  for (int i = 0; i < 32; ++i)
    boundary.push_back(kChars[random() % (sizeof(kChars) - 1)]);
  return boundary + "----";
}

}  // namespace

// static
bool SavePageJob::Start(WebContents* contents,
                        DownloadManager* downloads,
                        const NativePath& main_file,
                        const NativePath& resources_dir,
                        SavePageType type) {
  auto* frame =
      static_cast<RenderFrameHostImpl*>(contents->GetPrimaryMainFrame());
  // These checks come before the item is made, so a false return leaves nothing to undo.
  if (!frame || !frame->IsRenderFrameLive() ||
      frame->committed_navigation_id() == 0 || !downloads) {
    return false;
  }
  const std::string mime_type =
      type == SavePageType::kMhtml ? "multipart/related" : "text/html";
  DownloadItem* item = downloads->CreateSavePageItem(
      main_file, frame->GetLastCommittedUrl(), mime_type);
  if (!item)
    return false;
  // The constructor is private, so std::make_unique could not reach it.
  std::unique_ptr<SavePageJob> job(
      new SavePageJob(contents, item, main_file, resources_dir, type));
  SavePageJob* started = job.get();
  SavePageJobs::GetOrCreate(contents)->jobs.push_back(std::move(job));
  // An observer of the item's creation may have cancelled it already.
  if (item->IsDone()) {
    // The job began to observe only after the item was made, so it was not told of such a cancel
    // and has to look. The result is still true, since an item exists.
    started->Finish(DownloadInterruptReason::kNone);
    return true;
  }
  // The weak pointer drops a reply that comes after the job has finished or gone with its
  // contents.
  frame->SerializeForSave(BindOnce(&SavePageJob::OnSerialized,
                                   started->weak_factory_.GetWeakPtr()));
  return true;
}

SavePageJob::SavePageJob(WebContents* contents,
                         DownloadItem* item,
                         NativePath main_file,
                         NativePath resources_dir,
                         SavePageType type)
    : contents_(contents->GetWeakPtr()),
      item_(item),
      main_file_(std::move(main_file)),
      resources_dir_(std::move(resources_dir)),
      type_(type) {
  item_->AddObserver(this);
}

SavePageJob::~SavePageJob() {
  // The loader has this job as its client, so it goes first, while the job is still whole.
  loader_.reset();
  // Null after Finish or OnDownloadDestroyed, so an item already settled is not interrupted here.
  if (DownloadItem* item = std::exchange(item_, nullptr)) {
    item->RemoveObserver(this);
    item->Interrupt(DownloadInterruptReason::kPageGone);
  }
}

// Finish stops observing before it settles the item, so an end seen here came from elsewhere.
void SavePageJob::OnDownloadUpdated(DownloadItem* item) {
  // Cancelled from outside (the user, the manager shutting down).
  if (item->IsDone() && !finished_)
    Finish(DownloadInterruptReason::kNone);
}

void SavePageJob::OnDownloadDestroyed(DownloadItem* item) {
  item_->RemoveObserver(this);
  // Cleared before Finish, which would otherwise call into an item that is being destroyed.
  item_ = nullptr;
  Finish(DownloadInterruptReason::kNone);
}

void SavePageJob::OnSerialized(std::optional<SavePageReplyRecord> reply) {
  if (finished_)
    return;
  if (!reply) {
    Finish(DownloadInterruptReason::kPageGone);
    return;
  }
  document_ = std::move(*reply);
  if (type_ == SavePageType::kHtmlOnly) {
    WriteFiles();
    return;
  }
  // One entry per listed URL, in the document's order. WriteFiles hands over the links by this
  // index, so an entry must keep its place even when its load fails.
  for (const std::string& url : document_.resources)
    resources_.push_back(Resource{CanonicalUrl(url)});
  FetchNext();
}

void SavePageJob::FetchNext() {
  if (finished_)
    return;
  RenderFrameHostImpl* frame =
      contents_
          ? static_cast<RenderFrameHostImpl*>(contents_->GetPrimaryMainFrame())
          : nullptr;
  if (!frame) {
    Finish(DownloadInterruptReason::kPageGone);
    return;
  }
  // After a fetch this runs in a task of its own, so neither object is still on the call stack.
  // The watcher goes before the pipe it watches is replaced below.
  loader_.reset();
  watcher_.reset();
  while (next_ < resources_.size()) {
    // The index moves on as the entry is taken, which is why the callbacks find the current
    // resource at next_ - 1.
    Resource& resource = resources_[next_++];
    scoped_refptr<UrlLoaderFactory> factory =
        frame->GetSaveResourceFactory(resource.url);
    // A resource without a factory keeps `loaded` false and the loop tries the next one at once.
    if (!factory)
      continue;
    ResourceRequestRecord request;
    request.url = resource.url;
    request.site_for_cookies = frame->GetLastCommittedUrl();
    redirects_ = 0;
    body_done_ = false;
    load_done_ = false;
    load_failed_ = false;
    body_ = ipc::DataPipeConsumer();
    // Set before the loader starts, because callbacks are ignored while it is false.
    fetching_ = true;
    loader_ = factory->CreateLoaderAndStart(0, kUrlLoadOptionNone,
                                            std::move(request), this);
    return;
  }
  // Reached when no resource is left to load, which includes a document that lists none.
  WriteFiles();
}

void SavePageJob::OnReceiveRedirect(const UrlRedirectRecord& redirect,
                                    const LoaderResponseHead& head) {
  if (!fetching_)
    return;
  if (++redirects_ > kMaxSaveRedirects) {
    EndFetch(false);
    return;
  }
  loader_->FollowRedirect(FollowRedirectParams());
}

void SavePageJob::OnReceiveResponse(LoaderResponseHead head,
                                    ipc::DataPipeConsumer body) {
  if (!fetching_)
    return;
  Resource& resource = resources_[next_ - 1];
  // A bad status only marks the load: with a 404 the body is still read, and the fetch ends as
  // failed at the close of the pipe or in OnComplete. Status 0 is not counted as a failure.
  if (head.status_code != 0 &&
      (head.status_code < 200 || head.status_code > 299)) {
    load_failed_ = true;
  }
  resource.mime_type = head.mime_type;
  body_ = std::move(body);
  if (!body_.is_valid()) {
    // Without a pipe there is nothing to wait for, so OnComplete alone ends the fetch, and a
    // success is kept with an empty body.
    body_done_ = true;
    return;
  }
  watcher_ = std::make_unique<ipc::DataPipeWatcher>();
  if (!watcher_->Watch(body_, BindRepeating(&SavePageJob::ReadBody,
                                            weak_factory_.GetWeakPtr()))) {
    load_failed_ = true;
    body_done_ = true;
  }
}

void SavePageJob::ReadBody() {
  if (!fetching_)
    return;
  Resource& resource = resources_[next_ - 1];
  for (;;) {
    uint8_t buffer[65536];
    size_t read = 0;
    const ipc::DataPipeResult result = body_.Read(buffer, &read);
    if (result == ipc::DataPipeResult::kOk) {
      // Tested before the append, so the stored body never passes the limit: exactly 67108864
      // bytes are kept, one more fails the resource.
      if (resource.body.size() + read > kMaxSavedResourceBytes) {
        EndFetch(false);
        return;
      }
      resource.body.append(reinterpret_cast<const char*>(buffer), read);
      continue;
    }
    if (result == ipc::DataPipeResult::kPeerClosed) {
      // The close of the pipe and OnComplete can come in either order; on success the later of the
      // two ends the fetch.
      body_done_ = true;
      if (load_done_)
        EndFetch(!load_failed_);
      return;
    }
    // Nothing more can be read now, so the watcher is armed to call again.
    watcher_->Arm();
    return;
  }
}

void SavePageJob::OnComplete(const LoadCompletionStatus& status) {
  if (!fetching_)
    return;
  load_done_ = true;
  if (status.error_code != 0)
    load_failed_ = true;
  // A success waits for the rest of the body; a failure does not, since the body would be thrown
  // away.
  if (body_done_ || load_failed_)
    EndFetch(!load_failed_);
}

void SavePageJob::EndFetch(bool loaded) {
  // Cleared first, so anything the loader or the pipe still reports for this resource is ignored.
  fetching_ = false;
  Resource& resource = resources_[next_ - 1];
  resource.loaded = loaded;
  if (loaded)
    received_bytes_ += static_cast<int64_t>(resource.body.size());
  else
    resource.body.clear();
  // The loader and the watcher may be the caller: they go in FetchNext's
  // task, or with the job.
  if (item_)
    item_->UpdateProgress(received_bytes_, -1);
  // If the progress report above led to a cancel, Finish has already run and FetchNext returns on
  // finished_.
  SingleThreadTaskRunner::GetCurrentDefault()->PostTask(
      FROM_HERE, BindOnce(&SavePageJob::FetchNext, weak_factory_.GetWeakPtr()));
}

void SavePageJob::WriteFiles() {
  if (finished_)
    return;
  SaveOutput output;
  output.main_file = main_file_;
  switch (type_) {
    case SavePageType::kHtmlOnly:
      output.main = AssembleSavedDocument(document_, {});
      break;
    case SavePageType::kHtmlComplete: {
      // An entry left empty belongs to a resource that was not loaded.
      std::vector<std::string> links(resources_.size());
      // Shared by all names of this save, so that two resources called logo.png become logo.png
      // and logo_2.png.
      std::set<std::string> taken;
      output.make_dir = true;
      output.dir = resources_dir_;
      for (size_t i = 0; i < resources_.size(); ++i) {
        Resource& resource = resources_[i];
        if (!resource.loaded)
          continue;
        std::string name =
            SaveResourceFileName(resource.url, resource.mime_type, &taken);
        // Built before the next line moves the name away.
        links[i] = SavedResourceLink(resources_dir_, name);
        output.files.emplace_back(std::move(name), std::move(resource.body));
      }
      output.main = AssembleSavedDocument(document_, links);
      break;
    }
    case SavePageType::kMhtml: {
      std::vector<MhtmlPart> parts;
      // The document goes first, as WriteMhtml takes the snapshot's location from the first part.
      // Its links stay unchanged because each part carries its own URL.
      parts.push_back(MhtmlPart{"text/html; charset=utf-8", document_.url,
                                AssembleSavedDocument(document_, {})});
      for (Resource& resource : resources_) {
        if (resource.loaded) {
          parts.push_back(MhtmlPart{resource.mime_type, resource.url.spec(),
                                    std::move(resource.body)});
        }
      }
      output.main = WriteMhtml(parts, RandomBoundary());
      break;
    }
  }
  // Added before the output is moved into the task below.
  received_bytes_ += static_cast<int64_t>(output.main.size());
  const bool posted = ThreadPool::PostTaskAndReplyWithResult(
      FROM_HERE, {MayBlock()}, BindOnce(&WriteSaveOutput, std::move(output)),
      BindOnce(&SavePageJob::OnWritten, weak_factory_.GetWeakPtr()));
  if (!posted)
    Finish(DownloadInterruptReason::kFileFailed);
}

void SavePageJob::OnWritten(bool written) {
  if (finished_)
    return;
  // Reported before Finish, which lets go of the item.
  if (written && item_)
    item_->UpdateProgress(received_bytes_, received_bytes_);
  Finish(written ? DownloadInterruptReason::kNone
                 : DownloadInterruptReason::kFileFailed);
}

void SavePageJob::Finish(DownloadInterruptReason reason) {
  if (finished_)
    return;
  finished_ = true;
  fetching_ = false;
  // Drops what is still on its way: the document, a pipe read, the next fetch or the result of the
  // write.
  weak_factory_.InvalidateWeakPtrs();
  // The item is let go before it is settled, so its notifications cannot come back into this job.
  if (DownloadItem* item = std::exchange(item_, nullptr)) {
    item->RemoveObserver(this);
    if (reason == DownloadInterruptReason::kNone)
      item->Complete();
    else
      item->Interrupt(reason);
  }
  // Gone from a task of its own: the caller may be the item or the loader.
  SingleThreadTaskRunner::GetCurrentDefault()->PostTask(
      FROM_HERE,
      BindOnce(
          [](WeakPtr<WebContents> contents, SavePageJob* job) {
            // Looked up again through the weak pointer, because the contents may have gone and
            // taken the job along. The job's pointer is only compared, not followed.
            SavePageJobs* jobs =
                contents ? SavePageJobs::Get(contents.get()) : nullptr;
            if (!jobs)
              return;
            std::erase_if(jobs->jobs,
                          [job](const std::unique_ptr<SavePageJob>& held) {
                            return held.get() == job;
                          });
          },
          contents_, this));
}

}  // namespace engine

// Saving a contents' page: see save_page_job.h.
#include "engine/content/browser/save_page_job.h"
#include "engine/content/browser/web_contents.h"

namespace engine {

// Leaves the whole save to SavePageJob and returns its answer: false when nothing was started, as
// for a contents without a page.
bool WebContents::SavePage(const NativePath& main_file,
                           const NativePath& resources_dir,
                           SavePageType type,
                           DownloadManager* downloads) {
  return SavePageJob::Start(this, downloads, main_file, resources_dir, type);
}

}  // namespace engine

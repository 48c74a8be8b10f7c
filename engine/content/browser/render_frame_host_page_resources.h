// The main process's side of FramePageResources for one frame: the icon
// candidates and theme colour its document declares. Each record is checked
// (page_resource_checks.h) and must be of the document the frame committed;
// what a main frame reports goes to its web contents, a sub-frame's is
// dropped (the page shows its main document's icon and colour).
#ifndef ENGINE_CONTENT_BROWSER_RENDER_FRAME_HOST_PAGE_RESOURCES_H_
#define ENGINE_CONTENT_BROWSER_RENDER_FRAME_HOST_PAGE_RESOURCES_H_

#include <cstdint>

#include "engine/content/browser/render_frame_host_impl.h"
#include "engine/content/interfaces/frame_page_resources.h"
#include "engine/ipc/pending_receiver.h"
#include "engine/ipc/receiver.h"

namespace engine {

// Owned by its RenderFrameHostImpl; messages stop when it goes. Threading:
// the UI thread.
class RenderFrameHostImpl::PageResources {
 public:
  PageResources(RenderFrameHostImpl* frame,
                ipc::PendingReceiver<FramePageResources> receiver);
  PageResources(const PageResources&) = delete;
  PageResources& operator=(const PageResources&) = delete;
  ~PageResources();

 private:
  void OnUpdateFaviconCandidates(FaviconCandidatesRecord record);
  void OnDidChangeThemeColor(ThemeColorRecord record);
  // Whether a record of `navigation_id` is of the committed document; one of
  // a document the frame never had ends the renderer.
  bool IsOfCommittedDocument(int64_t navigation_id);

  RenderFrameHostImpl* const frame_;
  ipc::Receiver<FramePageResources> receiver_;
};

}  // namespace engine

#endif  // ENGINE_CONTENT_BROWSER_RENDER_FRAME_HOST_PAGE_RESOURCES_H_

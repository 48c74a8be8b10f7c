// The frame's page resources connection to the main process: a main
// frame's icon candidates and theme colour.
#include <memory>

#include "engine/content/renderer/page_metadata_reporter.h"
#include "engine/content/renderer/renderer_frame.h"

namespace engine {

ipc::Remote<FramePageResources>* RendererFrame::GetPageResources() {
  if (!page_resources_) {
    page_resources_ = std::make_unique<ipc::Remote<FramePageResources>>();
    auto receiver = page_resources_->BindNewPipeAndPassReceiver();
    GetAssociatedBrowserInterface(FramePageResources::kName,
                                  receiver.PassEndpoint());
  }
  return page_resources_.get();
}

void RendererFrame::StartPageMetadataReports() {
  // A page shows its main document's icon and colour; an error document
  // declares neither.
  if (!is_main_frame() || error_document_)
    return;
  page_metadata_reporter_ = std::make_unique<PageMetadataReporter>(
      document_, GetCommittedNavigationId(), GetPageResources());
}

}  // namespace engine

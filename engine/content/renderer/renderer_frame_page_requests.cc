// The frame's page requests connection to the main process.
#include <memory>

#include "engine/content/renderer/renderer_frame.h"

namespace engine {

ipc::Remote<FramePageRequests>* RendererFrame::GetPageRequests() {
  if (!page_requests_) {
    page_requests_ = std::make_unique<ipc::Remote<FramePageRequests>>();
    auto receiver = page_requests_->BindNewPipeAndPassReceiver();
    GetAssociatedBrowserInterface(FramePageRequests::kName,
                                  receiver.PassEndpoint());
  }
  return page_requests_.get();
}

}  // namespace engine

// The frame's web-socket requests connection to the main process.
#include <memory>

#include "engine/content/renderer/renderer_frame.h"

namespace engine {

ipc::Remote<FrameWebSocketHost>* RendererFrame::GetWebSocketHost() {
  if (!web_socket_host_) {
    web_socket_host_ = std::make_unique<ipc::Remote<FrameWebSocketHost>>();
    auto receiver = web_socket_host_->BindNewPipeAndPassReceiver();
    GetAssociatedBrowserInterface(FrameWebSocketHost::kName,
                                  receiver.PassEndpoint());
  }
  return web_socket_host_.get();
}

}  // namespace engine

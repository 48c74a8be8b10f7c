// The renderer-side interfaces of a frame that the main process asks for.
#include <string>
#include <utility>

#include "engine/content/browser/render_frame_host_impl.h"
#include "engine/content/interfaces/frame_control.h"

namespace engine {

void RenderFrameHostImpl::GetRemoteAssociatedInterface(
    const std::string& name,
    ipc::ScopedEndpoint end) {
  if (!IsRenderFrameLive() || !control_.is_bound())
    return;  // `end` closes
  control_.Send<frame_control::GetAssociatedInterface>(
      FrameInterfaceRequestRecord{name, std::move(end)});
}

}  // namespace engine

// Interfaces the main process opens on a renderer's frame.
#include <string>
#include <utility>

#include "engine/content/browser/render_frame_host.h"
#include "engine/content/browser/render_frame_host_impl.h"
#include "engine/content/browser/render_process_host.h"
#include "engine/content/interfaces/frame_associated_interfaces.h"

namespace engine {

void RenderFrameHost::GetRemoteAssociatedInterface(const std::string& name,
                                                   ipc::ScopedEndpoint end) {
  // No renderer-side frame: `end` closes as it goes.
}

void RenderFrameHostImpl::GetRemoteAssociatedInterface(
    const std::string& name,
    ipc::ScopedEndpoint end) {
  RenderProcessHost* process = GetProcess();
  if (!process || !IsRenderFrameLive() || !end.is_valid())
    return;
  FrameInterfaceBindRecord record;
  record.frame_routing_id = GetRoutingId();
  record.name = name;
  record.end = std::move(end);
  process->renderer_control()
      .Send<renderer_control::BindFrameAssociatedInterface>(std::move(record));
}

}  // namespace engine

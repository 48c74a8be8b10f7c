// The main process's requests for interfaces of a frame.
#include <string>
#include <utility>

#include "engine/content/renderer/renderer_frame.h"
#include "engine/content/renderer/renderer_frame_observer.h"

namespace engine {

void RendererFrame::OnAssociatedInterfaceRequest(const std::string& name,
                                                 ipc::ScopedEndpoint end) {
  if (!end.is_valid())
    return;
  for (RendererFrameObserver& observer : observers_) {
    // The observer that takes the end ends the search; it may have changed
    // the list of observers, which is not read again.
    if (observer.OnAssociatedInterfaceRequestForFrame(name, &end))
      return;
  }
  // No observer serves `name`: `end` closes as it goes.
}

}  // namespace engine

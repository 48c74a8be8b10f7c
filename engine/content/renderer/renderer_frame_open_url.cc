// A frame's requests to open a URL somewhere other than itself.
#include <string>

#include "engine/content/interfaces/frame_open_url_messages.h"
#include "engine/content/renderer/renderer_frame.h"

namespace engine {

void RendererFrame::OpenUrlFromPage(const CanonicalUrl& url,
                                    WindowOpenDisposition disposition) {
  if (!url.is_valid() || url.SchemeIs("javascript"))
    return;  // not run: there are no javascript: URLs here
  if (url.SchemeIs("file") &&
      !CanonicalUrl(GetDocumentUrl()).SchemeIs("file")) {
    AddConsoleMessage(ConsoleMessageLevel::kError,
                      "Not allowed to load local resource: " + url.spec(), 0,
                      GetDocumentUrl());
    return;
  }
  host_.Send<frame_host_channel::OpenUrl>(
      OpenUrlRecord{url.spec(), static_cast<int32_t>(disposition)});
}

}  // namespace engine

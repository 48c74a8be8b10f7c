// FrameContentSettingsClient: the runtime's answers to a frame's engine
// questions about its content uses (script, images, storage; see
// engine/content/renderer/web_content_settings_client.h). One per render
// frame, made by the renderer client and deleted with its frame.
//
// - AllowsByOrigin: the frame's and its top frame's origins are not opaque
//   and the frame's origin has a standard scheme (built in, or registered
//   as standard in this process).
// - AllowsByBrowserPermission: false unless the page's preferences put its
//   content under the browser's permission; then the main process is asked,
//   synchronously, over the frame's utility interface (bound on first need
//   and kept), and only its "granted" counts.
//
// Threading: the renderer main thread.
#ifndef RENDERER_FRAME_CONTENT_SETTINGS_CLIENT_H_
#define RENDERER_FRAME_CONTENT_SETTINGS_CLIENT_H_

#include <string>
#include <string_view>
#include <vector>

#include "common/api/frame_utility_interface.h"
#include "engine/content/renderer/renderer_frame_observer.h"
#include "engine/content/renderer/web_content_settings_client.h"
#include "engine/ipc/remote.h"

namespace engine {
class RendererFrame;
}

namespace vornelle {

// The origin rule of AllowsByOrigin on serialised origins ("null" is
// opaque); `registered_standard` are the schemes registered as standard.
bool OriginAllowsContent(std::string_view frame_origin,
                         std::string_view top_origin,
                         const std::vector<std::string>& registered_standard);

class FrameContentSettingsClient : public engine::RendererFrameObserver,
                                   public engine::WebContentSettingsClient {
 public:
  // Observes `frame` and becomes its content-settings client.
  explicit FrameContentSettingsClient(engine::RendererFrame* frame);
  FrameContentSettingsClient(const FrameContentSettingsClient&) = delete;
  FrameContentSettingsClient& operator=(const FrameContentSettingsClient&) =
      delete;

  // engine::WebContentSettingsClient (the use is not consulted):
  bool AllowsByOrigin(engine::WebContentUse use) override;
  bool AllowsByBrowserPermission(engine::WebContentUse use) override;

 private:
  ~FrameContentSettingsClient() override;

  // engine::RendererFrameObserver:
  void OnFrameDestroyed() override;

  engine::RendererFrame* const frame_;
  engine::ipc::Remote<FrameUtilityInterface> utility_channel_;
};

}  // namespace vornelle

#endif  // RENDERER_FRAME_CONTENT_SETTINGS_CLIENT_H_

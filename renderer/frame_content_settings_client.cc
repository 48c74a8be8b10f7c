// The runtime's content-settings client of a render frame.
#include "renderer/frame_content_settings_client.h"

#include <algorithm>
#include <utility>

#include "engine/content/common/canonical_url.h"
#include "engine/content/common/content_client.h"
#include "engine/content/common/content_schemes.h"
#include "engine/content/renderer/renderer_frame.h"
#include "engine/content/renderer/web_local_frame.h"

namespace vornelle {
namespace {

constexpr char kOpaqueOrigin[] = "null";
// The URL library's own standard schemes.
constexpr std::string_view kBuiltInStandardSchemes[] = {
    "http", "https", "ws", "wss", "ftp", "file"};

}  // namespace

bool OriginAllowsContent(std::string_view frame_origin,
                         std::string_view top_origin,
                         const std::vector<std::string>& registered_standard) {
  if (frame_origin == kOpaqueOrigin || top_origin == kOpaqueOrigin)
    return false;
  engine::CanonicalUrl url(frame_origin);
  if (!url.is_valid())
    return false;
  // A view, so `url` has to stay alive until both searches are done.
  const std::string_view scheme = url.scheme();
  return std::find(std::begin(kBuiltInStandardSchemes),
                   std::end(kBuiltInStandardSchemes),
                   scheme) != std::end(kBuiltInStandardSchemes) ||
         std::find(registered_standard.begin(), registered_standard.end(),
                   scheme) != registered_standard.end();
}

// Must be created with new, since the object deletes itself in OnFrameDestroyed. The web frame may
// be absent, in which case only the observer is registered.
FrameContentSettingsClient::FrameContentSettingsClient(
    engine::RendererFrame* frame)
    : frame_(frame) {
  frame_->AddObserver(this);
  if (engine::LocalWebFrame* web_frame = frame_->GetWebFrame())
    web_frame->SetContentSettingsClient(this);
}

FrameContentSettingsClient::~FrameContentSettingsClient() = default;

// Both registrations made by the constructor are undone before the object goes, so neither the web
// frame nor the observer list keeps a dangling pointer. Nothing may touch a member after the
// delete.
void FrameContentSettingsClient::OnFrameDestroyed() {
  utility_channel_.reset();
  if (frame_->GetWebFrame())
    frame_->GetWebFrame()->SetContentSettingsClient(nullptr);
  frame_->RemoveObserver(this);
  delete this;
}

bool FrameContentSettingsClient::AllowsByOrigin(engine::WebContentUse) {
  engine::LocalWebFrame* web_frame = frame_->GetWebFrame();
  engine::WebFrame* top = web_frame ? web_frame->Top() : nullptr;
  engine::LocalWebFrame* local_top = top ? top->ToLocalFrame() : nullptr;
  // ToLocalFrame gives null for a top frame that lives in another process.
  if (!web_frame || !local_top)
    return false;  // a top frame whose origin this renderer cannot see
  return OriginAllowsContent(web_frame->GetSecurityOrigin(),
                             local_top->GetSecurityOrigin(),
                             engine::GetContentSchemes().standard_schemes);
}

bool FrameContentSettingsClient::AllowsByBrowserPermission(
    engine::WebContentUse) {
  // Checked first, so pages without this preference never pay for the pipe or the blocking call.
  if (!frame_->web_preferences().content_needs_browser_permission)
    return false;
  // Only the first query makes an endpoint pair; later ones reuse the bound remote.
  if (!utility_channel_.is_bound()) {
    auto [ours, theirs] = engine::ipc::ScopedEndpoint::CreatePair();
    frame_->GetAssociatedBrowserInterface(FrameUtilityInterface::kName,
                                          std::move(theirs));
    utility_channel_.Bind(
        engine::ipc::PendingRemote<FrameUtilityInterface>(std::move(ours)));
  }
  engine::LocalWebFrame* web_frame = frame_->GetWebFrame();
  if (!web_frame)
    return false;
  // The token travels as two 64-bit halves and tells the main process which frame is asking.
  const engine::WebFrameToken token = web_frame->GetFrameToken();
  FramePermissionQueryParams params;
  params.name = FramePermissionName::kFullscreen;
  params.frame_token_high = token.high;
  params.frame_token_low = token.low;
  // Blocks the renderer's main thread until the main process answers or the call fails.
  engine::ipc::CallResult<FramePermissionStatusReply> result =
      utility_channel_.CallSync<frame_utility::QueryPermission>(params);
  // A failed call has no reply: not granted.
  return result.ok() && result.reply.status == kFramePermissionGranted;
}

}  // namespace vornelle

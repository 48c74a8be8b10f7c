// The browser context's permission decisions.
#include "browser/embedder_permission_manager.h"

#include <utility>

#include "engine/content/browser/render_frame_host.h"
#include "engine/content/browser/render_frame_host_impl.h"
#include "engine/content/browser/web_contents.h"

namespace vornelle {

namespace {

void AddFrameDetails(engine::RenderFrameHost* frame,
                     const engine::CanonicalUrl& requesting_url,
                     engine::GenericValue::Dict* details) {
  details->Set(permission_details::kRequestingUrl, requesting_url.spec());
  auto* impl = static_cast<engine::RenderFrameHostImpl*>(frame);
  details->Set(permission_details::kIsMainFrame,
               !impl || impl->GetParent() == nullptr);
}

}  // namespace

EmbedderPermissionManager::EmbedderPermissionManager() = default;
EmbedderPermissionManager::~EmbedderPermissionManager() = default;

void EmbedderPermissionManager::RequestWithDetails(
    engine::PermissionType type,
    engine::RenderFrameHost* frame,
    const engine::CanonicalUrl& requesting_url,
    bool user_gesture,
    engine::GenericValue::Dict details,
    StatusCallback reply) {
  AddFrameDetails(frame, requesting_url, &details);
  if (!request_hook_) {
    std::move(reply).Run(Status::kGranted);
    return;
  }
  // A copy: the hook may replace itself while it runs.
  RequestHook hook = request_hook_;
  hook.Run(frame ? frame->GetWebContents() : nullptr, type, details,
           std::move(reply));
}

bool EmbedderPermissionManager::CheckWithDetails(
    engine::PermissionType type,
    engine::RenderFrameHost* frame,
    const engine::CanonicalUrl& requesting_origin,
    engine::GenericValue::Dict details) {
  if (frame) {
    AddFrameDetails(
        frame,
        static_cast<engine::RenderFrameHostImpl*>(frame)->GetLastCommittedUrl(),
        &details);
  }
  if (!check_hook_)
    return type != engine::PermissionType::kAutomaticFullscreen;
  CheckHook hook = check_hook_;
  return hook.Run(frame ? frame->GetWebContents() : nullptr, type,
                  requesting_origin.spec(), details);
}

}  // namespace vornelle

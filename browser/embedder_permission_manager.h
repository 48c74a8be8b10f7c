// EmbedderPermissionManager: the permission decisions of one browser
// context. Every request and check of a page passes through it. For now the
// application's handlers (installed on the session later) are not there: a
// request hook and a check hook, set by the test controls, stand where they
// will go. Without a hook the manager answers as a runtime without handlers
// does: every request granted, every check granted except automatic
// fullscreen (engine::PermissionType::kAutomaticFullscreen).
//
// Ownership: created by the browser context on first request and owned by
// it. Threading: UI thread.
#ifndef BROWSER_EMBEDDER_PERMISSION_MANAGER_H_
#define BROWSER_EMBEDDER_PERMISSION_MANAGER_H_

#include <cstdint>
#include <string>

#include "engine/base/callback.h"
#include "engine/base/values.h"
#include "engine/content/common/canonical_url.h"
#include "engine/content/common/permission_type.h"

namespace engine {
class RenderFrameHost;
class WebContents;
}  // namespace engine

namespace vornelle {

// Details keys of the requests and checks.
namespace permission_details {
inline constexpr char kRequestingUrl[] = "requestingUrl";
inline constexpr char kIsMainFrame[] = "isMainFrame";
inline constexpr char kMediaTypes[] = "mediaTypes";
inline constexpr char kMediaType[] = "mediaType";
inline constexpr char kSecurityOrigin[] = "securityOrigin";
inline constexpr char kExternalUrl[] = "externalUrl";
}  // namespace permission_details

class EmbedderPermissionManager {
 public:
  // The engine's statuses.
  enum class Status : int32_t { kGranted = 0, kDenied = 1 };

  using StatusCallback = engine::OnceCallback<void(Status)>;
  // Decides a request: runs `reply` once (dropped unrun: no answer).
  using RequestHook = engine::RepeatingCallback<void(
      engine::WebContents* contents,
      engine::PermissionType type,
      const engine::GenericValue::Dict& details,
      StatusCallback reply)>;
  // Answers a check: true when granted.
  using CheckHook = engine::RepeatingCallback<bool(
      engine::WebContents* contents,
      engine::PermissionType type,
      const std::string& requesting_origin,
      const engine::GenericValue::Dict& details)>;

  EmbedderPermissionManager();
  EmbedderPermissionManager(const EmbedderPermissionManager&) = delete;
  EmbedderPermissionManager& operator=(const EmbedderPermissionManager&) =
      delete;
  ~EmbedderPermissionManager();

  // A page's request of `type` for `frame`: the details get the requesting
  // URL and whether the frame is a main frame. `reply` runs once, maybe
  // later (never when the decider drops it).
  void RequestWithDetails(engine::PermissionType type,
                          engine::RenderFrameHost* frame,
                          const engine::CanonicalUrl& requesting_url,
                          bool user_gesture,
                          engine::GenericValue::Dict details,
                          StatusCallback reply);
  // A synchronous check of `type` for `requesting_origin` in the page of
  // `frame` (null for none).
  bool CheckWithDetails(engine::PermissionType type,
                        engine::RenderFrameHost* frame,
                        const engine::CanonicalUrl& requesting_origin,
                        engine::GenericValue::Dict details);

  // The stand-ins of the application's handlers; null restores the
  // defaults.
  void SetRequestHook(RequestHook hook) { request_hook_ = std::move(hook); }
  void SetCheckHook(CheckHook hook) { check_hook_ = std::move(hook); }

 private:
  RequestHook request_hook_;
  CheckHook check_hook_;
};

}  // namespace vornelle

#endif  // BROWSER_EMBEDDER_PERMISSION_MANAGER_H_

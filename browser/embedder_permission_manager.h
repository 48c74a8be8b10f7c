// EmbedderPermissionManager: the permission decisions of one browser context.
#ifndef BROWSER_EMBEDDER_PERMISSION_MANAGER_H_
#define BROWSER_EMBEDDER_PERMISSION_MANAGER_H_

namespace vornelle {

// A placeholder the browser context creates on first request and owns: the
// permissions work adds the request and check handlers the session installs,
// the device choosers and the answers without a handler. UI thread.
class EmbedderPermissionManager {
 public:
  EmbedderPermissionManager();
  EmbedderPermissionManager(const EmbedderPermissionManager&) = delete;
  EmbedderPermissionManager& operator=(const EmbedderPermissionManager&) =
      delete;
  ~EmbedderPermissionManager();
};

}  // namespace vornelle

#endif  // BROWSER_EMBEDDER_PERMISSION_MANAGER_H_

// The browser context's permission manager (placeholder).
#include "browser/embedder_permission_manager.h"

namespace vornelle {

EmbedderPermissionManager::EmbedderPermissionManager() = default;
EmbedderPermissionManager::~EmbedderPermissionManager() = default;

}  // namespace vornelle

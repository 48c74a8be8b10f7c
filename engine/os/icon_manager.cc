// The file-icon manager (empty until the desktop integration exists).
#include "engine/os/icon_manager.h"

namespace engine {

IconManager::IconManager() = default;
IconManager::~IconManager() = default;

}  // namespace engine

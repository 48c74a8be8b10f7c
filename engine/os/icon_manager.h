// IconManager: looks up and caches the icons the desktop shows for files
// (by type and size) once the desktop integration exists; it holds nothing
// yet.
#ifndef ENGINE_OS_ICON_MANAGER_H_
#define ENGINE_OS_ICON_MANAGER_H_

namespace engine {

// Owned by the embedder's main parts; UI thread.
class IconManager {
 public:
  IconManager();
  IconManager(const IconManager&) = delete;
  IconManager& operator=(const IconManager&) = delete;
  ~IconManager();
};

}  // namespace engine

#endif  // ENGINE_OS_ICON_MANAGER_H_

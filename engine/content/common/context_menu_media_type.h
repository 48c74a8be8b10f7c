// The kind of element a context menu was opened on.
#ifndef ENGINE_CONTENT_COMMON_CONTEXT_MENU_MEDIA_TYPE_H_
#define ENGINE_CONTENT_COMMON_CONTEXT_MENU_MEDIA_TYPE_H_

#include <cstdint>

namespace engine {

enum class ContextMenuMediaType : int32_t {
  kNone = 0,
  kImage = 1,
  kVideo = 2,
  kAudio = 3,
  kCanvas = 4,
  kFile = 5,
  kPlugin = 6,
  kMaxValue = kPlugin,
};

}  // namespace engine

#endif  // ENGINE_CONTENT_COMMON_CONTEXT_MENU_MEDIA_TYPE_H_

// What opened a context menu (mouse, keyboard, touch...).
#ifndef ENGINE_CONTENT_COMMON_MENU_SOURCE_TYPE_H_
#define ENGINE_CONTENT_COMMON_MENU_SOURCE_TYPE_H_

#include <cstdint>

namespace engine {

enum class MenuSourceType : int32_t {
  kNone = 0,
  kMouse = 1,
  kKeyboard = 2,
  kTouch = 3,
  kTouchEditMenu = 4,
  kLongPress = 5,
  kLongTap = 6,
  kTouchHandle = 7,
  kStylus = 8,
  kAdjustSelection = 9,
  kAdjustSelectionReset = 10,
  kMaxValue = kAdjustSelectionReset,
};

}  // namespace engine

#endif  // ENGINE_CONTENT_COMMON_MENU_SOURCE_TYPE_H_

// A keyboard accelerator: the key and modifiers of a shortcut (menu item,
// global shortcut) that the UI layer matches key presses against.
#ifndef ENGINE_CONTENT_COMMON_KEYBOARD_ACCELERATOR_H_
#define ENGINE_CONTENT_COMMON_KEYBOARD_ACCELERATOR_H_

#include <cstdint>

#include "engine/base/time.h"
#include "engine/content/common/keyboard_code.h"

namespace engine {

class KeyboardAccelerator {
 public:
  enum class KeyState : int32_t {
    kPressed = 0,
    kReleased = 1,
  };

  // The source device of an accelerator that no device produced.
  static constexpr int32_t kNoSourceDevice = -1;

  // The character the key types with Shift, when the accelerator was written
  // with that character ("Ctrl+?"): menus show it instead of the key's own.
  char16_t shifted_character = 0;
  bool has_shifted_character = false;
  KeyboardCode key_code = KeyboardCode::kUnknown;
  KeyState key_state = KeyState::kPressed;
  // Event flags (event_flags.h), within kAcceleratorModifierMask.
  int32_t modifiers = 0;
  TimeTicks time_stamp;
  bool interrupted_by_mouse_event = false;
  int32_t source_device_id = kNoSourceDevice;

  friend bool operator==(const KeyboardAccelerator& a,
                         const KeyboardAccelerator& b) {
    return a.shifted_character == b.shifted_character &&
           a.has_shifted_character == b.has_shifted_character &&
           a.key_code == b.key_code && a.key_state == b.key_state &&
           a.modifiers == b.modifiers && a.time_stamp == b.time_stamp &&
           a.interrupted_by_mouse_event == b.interrupted_by_mouse_event &&
           a.source_device_id == b.source_device_id;
  }
};

}  // namespace engine

#endif  // ENGINE_CONTENT_COMMON_KEYBOARD_ACCELERATOR_H_

// The US keyboard layout: which physical key a keyboard code stands for, and
// what that key types under a set of event flags. Used where the engine makes
// keyboard events from key names alone (synthetic input), with no system
// layout to ask.
#ifndef ENGINE_CONTENT_COMMON_US_KEYBOARD_LAYOUT_H_
#define ENGINE_CONTENT_COMMON_US_KEYBOARD_LAYOUT_H_

#include <string_view>

#include "engine/content/common/dom_code.h"
#include "engine/content/common/dom_key.h"
#include "engine/content/common/keyboard_code.h"

namespace engine {

// The key that carries |code| on a US keyboard; kNone when no key does. Keys
// that come in pairs give the left one.
DomCode UsLayoutKeyboardCodeToDomCode(KeyboardCode code);

// What the key at |code| means with the modifier state |event_flags|
// (event_flags.h): Shift selects the upper character, Caps Lock inverts it for
// letters. False, and |key| untouched, when the layout has no such key.
bool UsLayoutDomCodeToDomKey(DomCode code, int event_flags, DomKey* key);

// The name page events use for a key position ("KeyA", "Digit1", "Enter");
// empty for kNone and for values that name no key.
std::string_view DomCodeToString(DomCode code);

}  // namespace engine

#endif  // ENGINE_CONTENT_COMMON_US_KEYBOARD_LAYOUT_H_

// Keyboard codes from the key names scripts use: one character ("a", "+",
// "?") or a key name ("enter", "f5", "shift"), for synthetic keyboard events
// and accelerator texts.
#ifndef VORNELLE_COMMON_CONVERTERS_KEYBOARD_CODE_FROM_STRING_H_
#define VORNELLE_COMMON_CONVERTERS_KEYBOARD_CODE_FROM_STRING_H_

#include <optional>
#include <string_view>

#include "engine/content/common/keyboard_code.h"

namespace vornelle {

// The code of the key that types |key| on a US layout. When that key needs
// Shift to give the named character ("+" is Shift and "="), the character is
// stored in |shifted_character|; otherwise it is reset. A single character is
// matched as is (upper-case letters as lower-case ones); longer names ignore
// ASCII letter case. An unknown key gives KeyboardCode::kUnknown and logs a
// warning. Thread-safe: reads constant tables only.
engine::KeyboardCode KeyboardCodeFromString(
    std::string_view key,
    std::optional<char16_t>* shifted_character);

}  // namespace vornelle

#endif  // VORNELLE_COMMON_CONVERTERS_KEYBOARD_CODE_FROM_STRING_H_

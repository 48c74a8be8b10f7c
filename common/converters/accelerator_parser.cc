// Accelerator texts to keyboard accelerators.
#include "common/converters/accelerator_parser.h"

#include <optional>

#include "common/converters/keyboard_code_from_string.h"
#include "engine/base/logging.h"
#include "engine/content/common/event_flags.h"

namespace vornelle {

namespace {

using engine::KeyboardCode;

// Turns an accelerator text into a key code and modifier flags in one pass from left to right.
// ParseAcceleratorText refuses non-ASCII text, cuts the rest at each '+', trims every piece and
// has KeyboardCodeFromString name its code. ModifierFlagOf then decides whether that code adds a
// flag or becomes the key. The result is built in a local and copied out at the very end, which is
// what leaves the caller's accelerator untouched on a refusal.
bool IsAscii(std::string_view text) {
  for (char c : text) {
    // Plain char may be signed, and a byte such as 0xC3 would then be negative and pass as ASCII
    // without the cast.
    if (static_cast<unsigned char>(c) > 0x7F)
      return false;
  }
  return true;
}

bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' ||
         c == '\v';
}

// Returns a view into the same characters, so nothing is copied. A token of white space alone
// comes back empty.
std::string_view Trim(std::string_view token) {
  while (!token.empty() && IsSpace(token.front()))
    token.remove_prefix(1);
  while (!token.empty() && IsSpace(token.back()))
    token.remove_suffix(1);
  return token;
}

// The event flag a modifier key adds, or 0 for any other key.
int ModifierFlagOf(KeyboardCode code) {
  switch (code) {
    case KeyboardCode::kShift:
      return engine::kEventFlagShiftDown;
    case KeyboardCode::kControl:
      return engine::kEventFlagControlDown;
    case KeyboardCode::kAlt:
      return engine::kEventFlagAltDown;
    case KeyboardCode::kMetaLeft:
      return engine::kEventFlagCommandDown;
    case KeyboardCode::kAltGr:
      return engine::kEventFlagAltGrDown;
    default:
      return 0;
  }
}

}  // namespace

bool ParseAcceleratorText(std::string_view text,
                          engine::KeyboardAccelerator* accelerator) {
  if (!IsAscii(text)) {
    LOG(ERROR) << "Accelerator text is not ASCII: \"" << text << "\"";
    return false;
  }
  int modifiers = 0;
  KeyboardCode key_code = KeyboardCode::kUnknown;
  // The shifted character belongs to the key token it came with, so a later
  // modifier token does not drop it.
  std::optional<char16_t> key_shifted_character;
  std::string_view rest = text;
  while (true) {
    // A '+' is always a separator here, so the plus key has to be written as "Plus".
    size_t separator = rest.find('+');
    // For the last token separator is npos, and substr then takes all that is left.
    std::string_view token = Trim(rest.substr(0, separator));
    if (!token.empty()) {
      std::optional<char16_t> shifted_character;
      KeyboardCode code = KeyboardCodeFromString(token, &shifted_character);
      if (shifted_character)
        modifiers |= engine::kEventFlagShiftDown;
      // Flag 0 covers ordinary keys and unknown names alike. An unknown name therefore overwrites
      // an earlier key, and "Ctrl+A+NoSuchKey" ends up refused.
      if (int flag = ModifierFlagOf(code)) {
        modifiers |= flag;
      } else {
        key_code = code;
        key_shifted_character = shifted_character;
      }
    }
    if (separator == std::string_view::npos)
      break;
    // After a trailing '+' this leaves an empty rest, which gives one more empty token and then
    // ends the loop.
    rest.remove_prefix(separator + 1);
  }
  if (key_code == KeyboardCode::kUnknown) {
    LOG(WARNING) << text << " names no key for an accelerator";
    return false;
  }
  engine::KeyboardAccelerator result;
  result.has_shifted_character = key_shifted_character.has_value();
  result.shifted_character = key_shifted_character.value_or(0);
  result.key_code = key_code;
  result.key_state = engine::KeyboardAccelerator::KeyState::kPressed;
  result.modifiers = modifiers & engine::kAcceleratorModifierMask;
  result.time_stamp = engine::TimeTicks();
  result.interrupted_by_mouse_event = false;
  result.source_device_id = engine::KeyboardAccelerator::kNoSourceDevice;
  *accelerator = result;
  return true;
}

}  // namespace vornelle

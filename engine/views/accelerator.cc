// Accelerators from key events and content records, and their text.
#include "engine/views/accelerator.h"

#include <cstdio>

#include "engine/content/common/event_flags.h"
#include "engine/views/ui_event.h"

namespace engine {
namespace {

// Converts shortcuts between key events, the content layer's records and readable text. Both
// incoming paths end in the constructor that masks the modifiers, and the modifier queries and the
// text read those stored flags. GetShortcutText puts the modifier names first and leaves the key
// to KeyName, which answers for every code with a character, a word or a hex number.
std::string KeyName(KeyboardCode key_code) {
  int code = static_cast<int>(key_code);
  if (code >= static_cast<int>(KeyboardCode::kA) &&
      code <= static_cast<int>(KeyboardCode::kZ)) {
    // The cast gives the letter only if the codes from kA to kZ equal their ASCII capitals; the
    // digits below rely on the same.
    return std::string(1, static_cast<char>(code));
  }
  if (code >= static_cast<int>(KeyboardCode::kDigit0) &&
      code <= static_cast<int>(KeyboardCode::kDigit9)) {
    return std::string(1, static_cast<char>(code));
  }
  if (code >= static_cast<int>(KeyboardCode::kF1) &&
      code <= static_cast<int>(KeyboardCode::kF24)) {
    // The F codes must run without gaps: kF1 + 4 gives 4 + 1, so "F5".
    return "F" + std::to_string(code - static_cast<int>(KeyboardCode::kF1) + 1);
  }
  switch (key_code) {
    case KeyboardCode::kTab:
      return "Tab";
    case KeyboardCode::kReturn:
      return "Enter";
    case KeyboardCode::kEscape:
      return "Esc";
    case KeyboardCode::kSpace:
      return "Space";
    case KeyboardCode::kBackspace:
      return "Backspace";
    case KeyboardCode::kDelete:
      return "Delete";
    case KeyboardCode::kLeft:
      return "Left";
    case KeyboardCode::kRight:
      return "Right";
    case KeyboardCode::kUp:
      return "Up";
    case KeyboardCode::kDown:
      return "Down";
    case KeyboardCode::kHome:
      return "Home";
    case KeyboardCode::kEnd:
      return "End";
    default:
      break;
  }
  // Room for 0x, five hex digits and the terminator; snprintf cuts longer values short.
  char hex[8];
  std::snprintf(hex, sizeof(hex), "0x%02X", code);
  return hex;
}

}  // namespace

// An event of any type but kKeyReleased counts as a press.
Accelerator::Accelerator(const UiKeyEvent& event)
    : Accelerator(event.key_code(),
                  event.flags(),
                  event.type() == UiEventType::kKeyReleased
                      ? KeyState::kReleased
                      : KeyState::kPressed) {}

// static
Accelerator Accelerator::FromKeyboardAccelerator(
    const KeyboardAccelerator& from) {
  return Accelerator(from.key_code, from.modifiers,
                     from.key_state == KeyboardAccelerator::KeyState::kReleased
                         ? KeyState::kReleased
                         : KeyState::kPressed);
}

// Not a full round trip: modifier bits dropped by the mask on the way in do not come back.
KeyboardAccelerator Accelerator::ToKeyboardAccelerator() const {
  KeyboardAccelerator result;
  result.key_code = key_code_;
  result.modifiers = modifiers_;
  result.key_state = key_state_ == KeyState::kReleased
                         ? KeyboardAccelerator::KeyState::kReleased
                         : KeyboardAccelerator::KeyState::kPressed;
  return result;
}

bool Accelerator::IsShiftDown() const {
  return (modifiers_ & kEventFlagShiftDown) != 0;
}

bool Accelerator::IsCtrlDown() const {
  return (modifiers_ & kEventFlagControlDown) != 0;
}

bool Accelerator::IsAltDown() const {
  return (modifiers_ & kEventFlagAltDown) != 0;
}

bool Accelerator::IsCmdDown() const {
  return (modifiers_ & kEventFlagCommandDown) != 0;
}

// The order is fixed, whatever order the keys went down in. Num Lock and the key state leave no
// trace, so unequal accelerators can share a text.
std::string Accelerator::GetShortcutText() const {
  std::string text;
  if (IsCtrlDown())
    text += "Ctrl+";
  if (IsAltDown())
    text += "Alt+";
  if (IsShiftDown())
    text += "Shift+";
  if (IsCmdDown())
    text += "Win+";
  if (modifiers_ & kEventFlagAltGrDown)
    text += "AltGr+";
  return text + KeyName(key_code_);
}

}  // namespace engine

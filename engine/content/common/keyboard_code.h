// The engine's keyboard codes: one value per physical key meaning, in the
// Windows virtual-key numbering that page events and accelerators carry.
#ifndef ENGINE_CONTENT_COMMON_KEYBOARD_CODE_H_
#define ENGINE_CONTENT_COMMON_KEYBOARD_CODE_H_

#include <cstdint>

namespace engine {

enum class KeyboardCode : uint16_t {
  kUnknown = 0,
  kBackspace = 0x08,
  kTab = 0x09,
  kClear = 0x0C,
  kReturn = 0x0D,
  kShift = 0x10,
  kControl = 0x11,
  kAlt = 0x12,
  kPause = 0x13,
  kCapsLock = 0x14,
  kEscape = 0x1B,
  kSpace = 0x20,
  kPageUp = 0x21,
  kPageDown = 0x22,
  kEnd = 0x23,
  kHome = 0x24,
  kLeft = 0x25,
  kUp = 0x26,
  kRight = 0x27,
  kDown = 0x28,
  kPrintScreen = 0x2C,
  kInsert = 0x2D,
  kDelete = 0x2E,
  // Digits 0x30 to 0x39 and letters 0x41 to 0x5A are their ASCII values.
  kDigit0 = 0x30,
  kDigit9 = 0x39,
  kA = 0x41,
  kZ = 0x5A,
  kMetaLeft = 0x5B,
  kMetaRight = 0x5C,
  kContextMenu = 0x5D,
  kNumpad0 = 0x60,
  kNumpad9 = 0x69,
  kNumpadMultiply = 0x6A,
  kNumpadAdd = 0x6B,
  kNumpadSeparator = 0x6C,
  kNumpadSubtract = 0x6D,
  kNumpadDecimal = 0x6E,
  kNumpadDivide = 0x6F,
  kF1 = 0x70,
  kF24 = 0x87,
  kNumLock = 0x90,
  kScrollLock = 0x91,
  kVolumeMute = 0xAD,
  kVolumeDown = 0xAE,
  kVolumeUp = 0xAF,
  kMediaNextTrack = 0xB0,
  kMediaPreviousTrack = 0xB1,
  kMediaStop = 0xB2,
  kMediaPlayPause = 0xB3,
  // The punctuation keys of a US layout, each named by its unshifted
  // character.
  kSemicolon = 0xBA,
  kEqual = 0xBB,
  kComma = 0xBC,
  kMinus = 0xBD,
  kPeriod = 0xBE,
  kSlash = 0xBF,
  kBackquote = 0xC0,
  kBracketLeft = 0xDB,
  kBackslash = 0xDC,
  kBracketRight = 0xDD,
  kQuote = 0xDE,
  kAltGr = 0xE1,
};

// The code of a digit (0 to 9), letter index (0 to 25) or function key number
// (1 to 24); the argument must be in range.
constexpr KeyboardCode DigitKeyboardCode(int digit) {
  return static_cast<KeyboardCode>(static_cast<int>(KeyboardCode::kDigit0) +
                                   digit);
}
constexpr KeyboardCode LetterKeyboardCode(int index) {
  return static_cast<KeyboardCode>(static_cast<int>(KeyboardCode::kA) + index);
}
constexpr KeyboardCode FunctionKeyboardCode(int number) {
  return static_cast<KeyboardCode>(static_cast<int>(KeyboardCode::kF1) +
                                   number - 1);
}

}  // namespace engine

#endif  // ENGINE_CONTENT_COMMON_KEYBOARD_CODE_H_

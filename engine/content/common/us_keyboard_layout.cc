// The US layout's tables. Letters, digits and function keys are ranges and are
// computed; every other key has a row.
#include "engine/content/common/us_keyboard_layout.h"

#include <array>
#include <string>

#include "engine/content/common/event_flags.h"

namespace engine {

namespace {

using NamedKey = DomKey::NamedKey;

// One key of the tables. UsLayoutKeyboardCodeToDomCode finds a row by keyboard code, the other two
// lookups find it by DOM code, and each scan stops at the first match. A second row in the same
// table with the same code would therefore never be reached by that lookup.
struct KeyRow {
  KeyboardCode keyboard_code;
  DomCode dom_code;
  // DomCodeToString returns a view of this text, so it has to outlive the callers' use of it; the
  // string literals used here do.
  const char* name;
  // The key's meaning without Shift: a character, or a named key when
  // |character| is 0.
  char32_t character;
  // Read only when |character| is not 0. Keys that Shift leaves alone repeat the character, as the
  // keypad's '*' does.
  char32_t shifted_character;
  // Read only when |character| is 0.
  NamedKey named_key;
};

// Fills the named key of rows that type a character, where it is not read.
constexpr NamedKey kNoName = NamedKey::kUnidentified;

// Where a keyboard code stands for a pair of keys, the row names the left one: kShift gives
// ShiftLeft. The right Alt key is reached through kAltGr. kClear has a meaning but no key
// position, so its row holds kNone, and lookups by DOM code have to refuse kNone before they scan.
constexpr KeyRow kRows[] = {
    {KeyboardCode::kSpace, DomCode::kSpace, "Space", U' ', U' ', kNoName},
    {KeyboardCode::kSemicolon, DomCode::kSemicolon, "Semicolon", U';', U':',
     kNoName},
    {KeyboardCode::kEqual, DomCode::kEqual, "Equal", U'=', U'+', kNoName},
    {KeyboardCode::kComma, DomCode::kComma, "Comma", U',', U'<', kNoName},
    {KeyboardCode::kMinus, DomCode::kMinus, "Minus", U'-', U'_', kNoName},
    {KeyboardCode::kPeriod, DomCode::kPeriod, "Period", U'.', U'>', kNoName},
    {KeyboardCode::kSlash, DomCode::kSlash, "Slash", U'/', U'?', kNoName},
    {KeyboardCode::kBackquote, DomCode::kBackquote, "Backquote", U'`', U'~',
     kNoName},
    {KeyboardCode::kBracketLeft, DomCode::kBracketLeft, "BracketLeft", U'[',
     U'{', kNoName},
    {KeyboardCode::kBackslash, DomCode::kBackslash, "Backslash", U'\\', U'|',
     kNoName},
    {KeyboardCode::kBracketRight, DomCode::kBracketRight, "BracketRight", U']',
     U'}', kNoName},
    {KeyboardCode::kQuote, DomCode::kQuote, "Quote", U'\'', U'"', kNoName},
    {KeyboardCode::kNumpadMultiply, DomCode::kNumpadMultiply, "NumpadMultiply",
     U'*', U'*', kNoName},
    {KeyboardCode::kNumpadAdd, DomCode::kNumpadAdd, "NumpadAdd", U'+', U'+',
     kNoName},
    {KeyboardCode::kNumpadSeparator, DomCode::kNumpadComma, "NumpadComma", U',',
     U',', kNoName},
    {KeyboardCode::kNumpadSubtract, DomCode::kNumpadSubtract, "NumpadSubtract",
     U'-', U'-', kNoName},
    {KeyboardCode::kNumpadDecimal, DomCode::kNumpadDecimal, "NumpadDecimal",
     U'.', U'.', kNoName},
    {KeyboardCode::kNumpadDivide, DomCode::kNumpadDivide, "NumpadDivide", U'/',
     U'/', kNoName},
    {KeyboardCode::kBackspace, DomCode::kBackspace, "Backspace", 0, 0,
     NamedKey::kBackspace},
    {KeyboardCode::kTab, DomCode::kTab, "Tab", 0, 0, NamedKey::kTab},
    {KeyboardCode::kClear, DomCode::kNone, "", 0, 0, NamedKey::kClear},
    {KeyboardCode::kReturn, DomCode::kEnter, "Enter", 0, 0, NamedKey::kEnter},
    {KeyboardCode::kShift, DomCode::kShiftLeft, "ShiftLeft", 0, 0,
     NamedKey::kShift},
    {KeyboardCode::kControl, DomCode::kControlLeft, "ControlLeft", 0, 0,
     NamedKey::kControl},
    {KeyboardCode::kAlt, DomCode::kAltLeft, "AltLeft", 0, 0, NamedKey::kAlt},
    {KeyboardCode::kPause, DomCode::kPause, "Pause", 0, 0, NamedKey::kPause},
    {KeyboardCode::kCapsLock, DomCode::kCapsLock, "CapsLock", 0, 0,
     NamedKey::kCapsLock},
    {KeyboardCode::kEscape, DomCode::kEscape, "Escape", 0, 0,
     NamedKey::kEscape},
    {KeyboardCode::kPageUp, DomCode::kPageUp, "PageUp", 0, 0,
     NamedKey::kPageUp},
    {KeyboardCode::kPageDown, DomCode::kPageDown, "PageDown", 0, 0,
     NamedKey::kPageDown},
    {KeyboardCode::kEnd, DomCode::kEnd, "End", 0, 0, NamedKey::kEnd},
    {KeyboardCode::kHome, DomCode::kHome, "Home", 0, 0, NamedKey::kHome},
    {KeyboardCode::kLeft, DomCode::kArrowLeft, "ArrowLeft", 0, 0,
     NamedKey::kArrowLeft},
    {KeyboardCode::kUp, DomCode::kArrowUp, "ArrowUp", 0, 0, NamedKey::kArrowUp},
    {KeyboardCode::kRight, DomCode::kArrowRight, "ArrowRight", 0, 0,
     NamedKey::kArrowRight},
    {KeyboardCode::kDown, DomCode::kArrowDown, "ArrowDown", 0, 0,
     NamedKey::kArrowDown},
    {KeyboardCode::kPrintScreen, DomCode::kPrintScreen, "PrintScreen", 0, 0,
     NamedKey::kPrintScreen},
    {KeyboardCode::kInsert, DomCode::kInsert, "Insert", 0, 0,
     NamedKey::kInsert},
    {KeyboardCode::kDelete, DomCode::kDelete, "Delete", 0, 0,
     NamedKey::kDelete},
    {KeyboardCode::kMetaLeft, DomCode::kMetaLeft, "MetaLeft", 0, 0,
     NamedKey::kMeta},
    {KeyboardCode::kMetaRight, DomCode::kMetaRight, "MetaRight", 0, 0,
     NamedKey::kMeta},
    {KeyboardCode::kContextMenu, DomCode::kContextMenu, "ContextMenu", 0, 0,
     NamedKey::kContextMenu},
    {KeyboardCode::kNumLock, DomCode::kNumLock, "NumLock", 0, 0,
     NamedKey::kNumLock},
    {KeyboardCode::kScrollLock, DomCode::kScrollLock, "ScrollLock", 0, 0,
     NamedKey::kScrollLock},
    {KeyboardCode::kVolumeMute, DomCode::kAudioVolumeMute, "AudioVolumeMute", 0,
     0, NamedKey::kAudioVolumeMute},
    {KeyboardCode::kVolumeDown, DomCode::kAudioVolumeDown, "AudioVolumeDown", 0,
     0, NamedKey::kAudioVolumeDown},
    {KeyboardCode::kVolumeUp, DomCode::kAudioVolumeUp, "AudioVolumeUp", 0, 0,
     NamedKey::kAudioVolumeUp},
    {KeyboardCode::kMediaNextTrack, DomCode::kMediaTrackNext, "MediaTrackNext",
     0, 0, NamedKey::kMediaTrackNext},
    {KeyboardCode::kMediaPreviousTrack, DomCode::kMediaTrackPrevious,
     "MediaTrackPrevious", 0, 0, NamedKey::kMediaTrackPrevious},
    {KeyboardCode::kMediaStop, DomCode::kMediaStop, "MediaStop", 0, 0,
     NamedKey::kMediaStop},
    {KeyboardCode::kMediaPlayPause, DomCode::kMediaPlayPause, "MediaPlayPause",
     0, 0, NamedKey::kMediaPlayPause},
    {KeyboardCode::kAltGr, DomCode::kAltRight, "AltRight", 0, 0,
     NamedKey::kAltGraph},
};

// Keys that only the DOM code side knows (right-hand modifiers, the keypad's
// Enter): no keyboard code leads to them, but their names and meanings exist.
constexpr KeyRow kCodeOnlyRows[] = {
    {KeyboardCode::kUnknown, DomCode::kShiftRight, "ShiftRight", 0, 0,
     NamedKey::kShift},
    {KeyboardCode::kUnknown, DomCode::kControlRight, "ControlRight", 0, 0,
     NamedKey::kControl},
    {KeyboardCode::kUnknown, DomCode::kNumpadEnter, "NumpadEnter", 0, 0,
     NamedKey::kEnter},
};

// Indexed by the digit itself, so it starts with what Shift and 0 type: index 0 is ')', index 2 is
// '@' and index 9 is '('.
constexpr char kDigitShifted[] = ")!@#$%^&*(";

// A scoped enum does not convert to a number by itself, and the range checks and offsets below
// need one.
uint32_t ToUint(DomCode code) {
  return static_cast<uint32_t>(code);
}

// Both ends belong to the range. The callers also compute offsets inside it, so the DOM codes from
// |first| to |last| have to be consecutive and in key order.
bool InRange(DomCode code, DomCode first, DomCode last) {
  return ToUint(code) >= ToUint(first) && ToUint(code) <= ToUint(last);
}

// Searches the main rows and then the code-only ones; null when neither has the code. Callers must
// not pass kNone, because the kClear row carries it and would match.
const KeyRow* FindRowByDomCode(DomCode code) {
  for (const KeyRow& row : kRows) {
    if (row.dom_code == code)
      return &row;
  }
  for (const KeyRow& row : kCodeOnlyRows) {
    if (row.dom_code == code)
      return &row;
  }
  return nullptr;
}

// The digit (0 to 9) of a digit-row key or a keypad digit; -1 for others.
int DigitOf(DomCode code, DomCode one, DomCode nine, DomCode zero) {
  // Zero is compared on its own because only one to nine are treated as a run. For the key 3, the
  // offset from |one| is 2, and adding 1 gives 3.
  if (code == zero)
    return 0;
  if (InRange(code, one, nine))
    return static_cast<int>(ToUint(code) - ToUint(one)) + 1;
  return -1;
}

// The function key number (1 to 24) of |code|, or 0.
int FunctionKeyOf(DomCode code) {
  // The DOM codes of F1 to F12 and of F13 to F24 are handled as two runs, each with its own base.
  // F15 is 2 past kF13, so it gives 2 + 13 = 15.
  if (InRange(code, DomCode::kF1, DomCode::kF12))
    return static_cast<int>(ToUint(code) - ToUint(DomCode::kF1)) + 1;
  if (InRange(code, DomCode::kF13, DomCode::kF24))
    return static_cast<int>(ToUint(code) - ToUint(DomCode::kF13)) + 13;
  return 0;
}

}  // namespace

// Letters, digits, keypad digits and function keys are computed by their offset in a range; what
// remains is looked up in the rows. The arithmetic needs both enums to number these keys in the
// same order without gaps.
DomCode UsLayoutKeyboardCodeToDomCode(KeyboardCode code) {
  int value = static_cast<int>(code);
  if (code >= KeyboardCode::kA && code <= KeyboardCode::kZ) {
    // The offset carries over unchanged: kC is 2 past kA, so the result is 2 past kKeyA.
    return static_cast<DomCode>(ToUint(DomCode::kKeyA) + value -
                                static_cast<int>(KeyboardCode::kA));
  }
  if (code >= KeyboardCode::kDigit0 && code <= KeyboardCode::kDigit9) {
    int digit = value - static_cast<int>(KeyboardCode::kDigit0);
    // Keyboard codes count from 0 but the DOM run starts at 1, so digit 3 becomes kDigit1 + 2.
    // Digit 0 would land one before kDigit1 and is therefore chosen by name.
    return digit == 0
               ? DomCode::kDigit0
               : static_cast<DomCode>(ToUint(DomCode::kDigit1) + digit - 1);
  }
  if (code >= KeyboardCode::kNumpad0 && code <= KeyboardCode::kNumpad9) {
    int digit = value - static_cast<int>(KeyboardCode::kNumpad0);
    // The same change of base as in the digit row: 9 becomes kNumpad1 + 8, and 0 is chosen by
    // name.
    return digit == 0
               ? DomCode::kNumpad0
               : static_cast<DomCode>(ToUint(DomCode::kNumpad1) + digit - 1);
  }
  if (code >= KeyboardCode::kF1 && code <= KeyboardCode::kF24) {
    int number = value - static_cast<int>(KeyboardCode::kF1) + 1;
    // One run of keyboard codes is split over two runs of DOM codes: F12 becomes kF1 + 11, and F13
    // becomes kF13 + 0.
    return number <= 12
               ? static_cast<DomCode>(ToUint(DomCode::kF1) + number - 1)
               : static_cast<DomCode>(ToUint(DomCode::kF13) + number - 13);
  }
  // The code-only rows are left out on purpose: they all carry kUnknown, so scanning them would
  // turn an unknown key into ShiftRight.
  for (const KeyRow& row : kRows) {
    if (row.keyboard_code == code)
      return row.dom_code;
  }
  return DomCode::kNone;
}

// Only the Shift and Caps Lock flags are looked at, so Control or Alt does not change the result.
// A new computed range has to be added here and in DomCodeToString, since both test the ranges
// separately.
bool UsLayoutDomCodeToDomKey(DomCode code, int event_flags, DomKey* key) {
  bool shift = event_flags & kEventFlagShiftDown;
  if (InRange(code, DomCode::kKeyA, DomCode::kKeyZ)) {
    // Shift and Caps Lock cancel out: either one alone gives 'A', both together give 'a'. The cast
    // matters because a masked flag may be a number other than 1, which would not compare equal to
    // a true |shift|.
    bool upper = shift != static_cast<bool>(event_flags & kEventFlagCapsLockOn);
    char32_t letter =
        (upper ? U'A' : U'a') + (ToUint(code) - ToUint(DomCode::kKeyA));
    *key = DomKey::FromCharacter(letter);
    return true;
  }
  // Caps Lock plays no part here. With Shift, 2 becomes '@' through the table; without it, the
  // digit is added to '0'.
  if (int digit =
          DigitOf(code, DomCode::kDigit1, DomCode::kDigit9, DomCode::kDigit0);
      digit >= 0) {
    *key = DomKey::FromCharacter(
        shift ? static_cast<char32_t>(kDigitShifted[digit]) : U'0' + digit);
    return true;
  }
  // The keypad types its digit whether or not Shift is down.
  if (int digit = DigitOf(code, DomCode::kNumpad1, DomCode::kNumpad9,
                          DomCode::kNumpad0);
      digit >= 0) {
    *key = DomKey::FromCharacter(U'0' + digit);
    return true;
  }
  // Needs the named keys from kF1 on to be 24 consecutive values. F13 becomes kF1 + 12 here,
  // although its DOM code is in the second run.
  if (int number = FunctionKeyOf(code); number > 0) {
    *key = DomKey::Named(static_cast<NamedKey>(
        static_cast<uint32_t>(NamedKey::kF1) + number - 1));
    return true;
  }
  // Without the test for kNone, the scan would stop at the kClear row and report Clear for a key
  // that does not exist.
  const KeyRow* row = code == DomCode::kNone ? nullptr : FindRowByDomCode(code);
  if (!row)
    return false;
  // A character of 0 is the mark of a named key, which means the same with and without Shift.
  if (row->character) {
    *key =
        DomKey::FromCharacter(shift ? row->shifted_character : row->character);
  } else {
    *key = DomKey::Named(row->named_key);
  }
  return true;
}

// Each view returned points into static storage, so it stays valid after the call and callers need
// not copy it at once.
std::string_view DomCodeToString(DomCode code) {
  // Built on the first call and kept from then on. C++ lets one thread build it while others wait,
  // so the views never point at a half-made array.
  static const auto kLetterNames = [] {
    std::array<std::string, 26> names;
    for (int i = 0; i < 26; ++i)
      names[i] = std::string("Key") + static_cast<char>('A' + i);
    return names;
  }();
  // Index 0 holds "F1", which is why the lookup below subtracts 1 from the key number.
  static const auto kFunctionNames = [] {
    std::array<std::string, 24> names;
    for (int i = 0; i < 24; ++i)
      names[i] = "F" + std::to_string(i + 1);
    return names;
  }();
  static constexpr const char* kDigitNames[] = {
      "Digit0", "Digit1", "Digit2", "Digit3", "Digit4",
      "Digit5", "Digit6", "Digit7", "Digit8", "Digit9"};
  static constexpr const char* kNumpadNames[] = {
      "Numpad0", "Numpad1", "Numpad2", "Numpad3", "Numpad4",
      "Numpad5", "Numpad6", "Numpad7", "Numpad8", "Numpad9"};

  if (InRange(code, DomCode::kKeyA, DomCode::kKeyZ))
    return kLetterNames[ToUint(code) - ToUint(DomCode::kKeyA)];
  if (int digit =
          DigitOf(code, DomCode::kDigit1, DomCode::kDigit9, DomCode::kDigit0);
      digit >= 0) {
    return kDigitNames[digit];
  }
  if (int digit = DigitOf(code, DomCode::kNumpad1, DomCode::kNumpad9,
                          DomCode::kNumpad0);
      digit >= 0) {
    return kNumpadNames[digit];
  }
  if (int number = FunctionKeyOf(code); number > 0)
    return kFunctionNames[number - 1];
  // Refuses kNone as UsLayoutDomCodeToDomKey does. An unknown code also ends up as the empty name.
  const KeyRow* row = code == DomCode::kNone ? nullptr : FindRowByDomCode(code);
  return row ? row->name : "";
}

}  // namespace engine

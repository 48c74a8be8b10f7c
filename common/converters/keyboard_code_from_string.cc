// Key names and single characters to keyboard codes.
#include "common/converters/keyboard_code_from_string.h"

#include <algorithm>
#include <array>
#include <string>

#include "engine/base/logging.h"

namespace vornelle {

namespace {

using engine::FunctionKeyboardCode;
using engine::KeyboardCode;

// Turns a key string into a keyboard code and, if the key needs Shift for the character, that
// character. A string of one byte is looked up in a switch over a US layout; anything else, the
// empty string included, is searched in a sorted table of lower-case names. Both paths lower-case
// A to Z first and fill the same two local results, which are handed out once at the end. The
// binary search relies on the table order, which is checked at compile time, and a key neither
// path knows is logged.
struct NamedKey {
  std::string_view name;  // Lower-case ASCII.
  KeyboardCode code;
  char16_t shifted_character;  // 0 for none.
};

// Zero can stand for none because no name in the table types a NUL character.
constexpr char16_t kNoShift = 0;

// Sorted by name in byte order, for the binary search.
constexpr NamedKey kNamedKeyTable[] = {
    {"alt", KeyboardCode::kAlt, kNoShift},
    {"altgr", KeyboardCode::kAltGr, kNoShift},
    {"backspace", KeyboardCode::kBackspace, kNoShift},
    {"capslock", KeyboardCode::kCapsLock, kNoShift},
    {"cmd", KeyboardCode::kMetaLeft, kNoShift},
    {"cmdorctrl", KeyboardCode::kControl, kNoShift},
    {"command", KeyboardCode::kMetaLeft, kNoShift},
    {"commandorcontrol", KeyboardCode::kControl, kNoShift},
    {"control", KeyboardCode::kControl, kNoShift},
    {"ctrl", KeyboardCode::kControl, kNoShift},
    {"delete", KeyboardCode::kDelete, kNoShift},
    {"down", KeyboardCode::kDown, kNoShift},
    {"end", KeyboardCode::kEnd, kNoShift},
    {"enter", KeyboardCode::kReturn, kNoShift},
    {"esc", KeyboardCode::kEscape, kNoShift},
    {"escape", KeyboardCode::kEscape, kNoShift},
    {"f1", FunctionKeyboardCode(1), kNoShift},
    {"f10", FunctionKeyboardCode(10), kNoShift},
    {"f11", FunctionKeyboardCode(11), kNoShift},
    {"f12", FunctionKeyboardCode(12), kNoShift},
    {"f13", FunctionKeyboardCode(13), kNoShift},
    {"f14", FunctionKeyboardCode(14), kNoShift},
    {"f15", FunctionKeyboardCode(15), kNoShift},
    {"f16", FunctionKeyboardCode(16), kNoShift},
    {"f17", FunctionKeyboardCode(17), kNoShift},
    {"f18", FunctionKeyboardCode(18), kNoShift},
    {"f19", FunctionKeyboardCode(19), kNoShift},
    {"f2", FunctionKeyboardCode(2), kNoShift},
    {"f20", FunctionKeyboardCode(20), kNoShift},
    {"f21", FunctionKeyboardCode(21), kNoShift},
    {"f22", FunctionKeyboardCode(22), kNoShift},
    {"f23", FunctionKeyboardCode(23), kNoShift},
    {"f24", FunctionKeyboardCode(24), kNoShift},
    {"f3", FunctionKeyboardCode(3), kNoShift},
    {"f4", FunctionKeyboardCode(4), kNoShift},
    {"f5", FunctionKeyboardCode(5), kNoShift},
    {"f6", FunctionKeyboardCode(6), kNoShift},
    {"f7", FunctionKeyboardCode(7), kNoShift},
    {"f8", FunctionKeyboardCode(8), kNoShift},
    {"f9", FunctionKeyboardCode(9), kNoShift},
    {"home", KeyboardCode::kHome, kNoShift},
    {"insert", KeyboardCode::kInsert, kNoShift},
    {"left", KeyboardCode::kLeft, kNoShift},
    {"medianexttrack", KeyboardCode::kMediaNextTrack, kNoShift},
    {"mediaplaypause", KeyboardCode::kMediaPlayPause, kNoShift},
    {"mediaprevioustrack", KeyboardCode::kMediaPreviousTrack, kNoShift},
    {"mediastop", KeyboardCode::kMediaStop, kNoShift},
    {"meta", KeyboardCode::kMetaLeft, kNoShift},
    {"num0", static_cast<KeyboardCode>(0x60), kNoShift},
    {"num1", static_cast<KeyboardCode>(0x61), kNoShift},
    {"num2", static_cast<KeyboardCode>(0x62), kNoShift},
    {"num3", static_cast<KeyboardCode>(0x63), kNoShift},
    {"num4", static_cast<KeyboardCode>(0x64), kNoShift},
    {"num5", static_cast<KeyboardCode>(0x65), kNoShift},
    {"num6", static_cast<KeyboardCode>(0x66), kNoShift},
    {"num7", static_cast<KeyboardCode>(0x67), kNoShift},
    {"num8", static_cast<KeyboardCode>(0x68), kNoShift},
    {"num9", static_cast<KeyboardCode>(0x69), kNoShift},
    {"numadd", KeyboardCode::kNumpadAdd, kNoShift},
    {"numdec", KeyboardCode::kNumpadDecimal, kNoShift},
    {"numdiv", KeyboardCode::kNumpadDivide, kNoShift},
    {"numlock", KeyboardCode::kNumLock, kNoShift},
    {"nummult", KeyboardCode::kNumpadMultiply, kNoShift},
    {"numsub", KeyboardCode::kNumpadSubtract, kNoShift},
    {"option", KeyboardCode::kAlt, kNoShift},
    {"pagedown", KeyboardCode::kPageDown, kNoShift},
    {"pageup", KeyboardCode::kPageUp, kNoShift},
    {"plus", KeyboardCode::kEqual, u'+'},
    {"printscreen", KeyboardCode::kPrintScreen, kNoShift},
    {"return", KeyboardCode::kReturn, kNoShift},
    {"right", KeyboardCode::kRight, kNoShift},
    {"scrolllock", KeyboardCode::kScrollLock, kNoShift},
    {"shift", KeyboardCode::kShift, kNoShift},
    {"space", KeyboardCode::kSpace, kNoShift},
    {"super", KeyboardCode::kMetaLeft, kNoShift},
    {"tab", KeyboardCode::kTab, kNoShift},
    {"up", KeyboardCode::kUp, kNoShift},
    {"volumedown", KeyboardCode::kVolumeDown, kNoShift},
    {"volumemute", KeyboardCode::kVolumeMute, kNoShift},
    {"volumeup", KeyboardCode::kVolumeUp, kNoShift},
};
// A new or removed row does not compile until this count is changed with it.
static_assert(std::size(kNamedKeyTable) == 80);
// The search would miss rows that are out of order, so a misplaced one stops the build. Byte order
// is not numeric order: "f1" is followed by "f10" to "f19", and only then comes "f2". Equal
// neighbours pass this check; the search would then find the first of them.
static_assert(std::is_sorted(std::begin(kNamedKeyTable),
                             std::end(kNamedKeyTable),
                             [](const NamedKey& a, const NamedKey& b) {
                               return a.name < b.name;
                             }));

constexpr char kUnknownKeyWarning[] = "Unknown key in key string: ";
// sizeof counts the terminating zero, hence the minus 1. The 27 characters include the trailing
// space that separates the message from the key.
static_assert(sizeof(kUnknownKeyWarning) - 1 == 27);

// Needs only a flag for Shift, not the character: the shifted character is the very byte that was
// looked up.
struct CharacterKey {
  KeyboardCode code;
  bool shifted;
};

// One byte (after lower-casing of A to Z) to its key on a US layout.
std::optional<CharacterKey> LookUpCharacter(unsigned char c) {
  // Letter keys are numbered by their upper-case ASCII codes: 'b' is 0x62 - 0x61 + 0x41 = 0x42.
  // Upper-case input would match nothing here, so the caller must lower-case it first.
  if (c >= 'a' && c <= 'z')
    return CharacterKey{static_cast<KeyboardCode>(c - 'a' + 'A'), false};
  // Digit keys are numbered by their ASCII codes, so '7' is simply 0x37.
  if (c >= '0' && c <= '9')
    return CharacterKey{static_cast<KeyboardCode>(c), false};
  // The control characters listed here are those that belong to a key, such as tab and escape.
  // Punctuation comes in pairs sharing one code, the plain character first and the shifted one
  // after it.
  switch (c) {
    case 0x08:
      return CharacterKey{KeyboardCode::kBackspace, false};
    case 0x09:
      return CharacterKey{KeyboardCode::kTab, false};
    case 0x0D:
      return CharacterKey{KeyboardCode::kReturn, false};
    case 0x1B:
      return CharacterKey{KeyboardCode::kEscape, false};
    case ' ':
      return CharacterKey{KeyboardCode::kSpace, false};
    case 0x7F:
      return CharacterKey{KeyboardCode::kDelete, false};
    case ';':
      return CharacterKey{KeyboardCode::kSemicolon, false};
    case ':':
      return CharacterKey{KeyboardCode::kSemicolon, true};
    case '=':
      return CharacterKey{KeyboardCode::kEqual, false};
    // Same code as '=' above; the flag is all that tells the two apart, and it makes the caller
    // report '+'.
    case '+':
      return CharacterKey{KeyboardCode::kEqual, true};
    case ',':
      return CharacterKey{KeyboardCode::kComma, false};
    case '<':
      return CharacterKey{KeyboardCode::kComma, true};
    case '-':
      return CharacterKey{KeyboardCode::kMinus, false};
    case '_':
      return CharacterKey{KeyboardCode::kMinus, true};
    case '.':
      return CharacterKey{KeyboardCode::kPeriod, false};
    case '>':
      return CharacterKey{KeyboardCode::kPeriod, true};
    case '/':
      return CharacterKey{KeyboardCode::kSlash, false};
    case '?':
      return CharacterKey{KeyboardCode::kSlash, true};
    case '`':
      return CharacterKey{KeyboardCode::kBackquote, false};
    case '~':
      return CharacterKey{KeyboardCode::kBackquote, true};
    case '[':
      return CharacterKey{KeyboardCode::kBracketLeft, false};
    case '{':
      return CharacterKey{KeyboardCode::kBracketLeft, true};
    case '\\':
      return CharacterKey{KeyboardCode::kBackslash, false};
    case '|':
      return CharacterKey{KeyboardCode::kBackslash, true};
    case ']':
      return CharacterKey{KeyboardCode::kBracketRight, false};
    case '}':
      return CharacterKey{KeyboardCode::kBracketRight, true};
    case '\'':
      return CharacterKey{KeyboardCode::kQuote, false};
    case '"':
      return CharacterKey{KeyboardCode::kQuote, true};
    // The shifted digits of a US layout.
    case ')':
      // A shifted symbol gives the code of its digit key, so ')' and '0' end in the same code,
      // 0x30.
      return CharacterKey{engine::DigitKeyboardCode(0), true};
    case '!':
      return CharacterKey{engine::DigitKeyboardCode(1), true};
    case '@':
      return CharacterKey{engine::DigitKeyboardCode(2), true};
    case '#':
      return CharacterKey{engine::DigitKeyboardCode(3), true};
    case '$':
      return CharacterKey{engine::DigitKeyboardCode(4), true};
    case '%':
      return CharacterKey{engine::DigitKeyboardCode(5), true};
    case '^':
      return CharacterKey{engine::DigitKeyboardCode(6), true};
    case '&':
      return CharacterKey{engine::DigitKeyboardCode(7), true};
    case '*':
      return CharacterKey{engine::DigitKeyboardCode(8), true};
    case '(':
      return CharacterKey{engine::DigitKeyboardCode(9), true};
    default:
      // Reached by other control characters such as 0x07 and by all bytes from 0x80 up, as there
      // is no key for them in this layout.
      return std::nullopt;
  }
}

}  // namespace

// The output pointer must not be null, since it is written on each call, also for an unknown key.
// Collecting into locals first means that a value left there by an earlier call cannot survive.
KeyboardCode KeyboardCodeFromString(
    std::string_view key,
    std::optional<char16_t>* shifted_character) {
  KeyboardCode code = KeyboardCode::kUnknown;
  std::optional<char16_t> shifted;
  // The size counts bytes, not characters. A character such as U+00E9 takes two bytes in UTF-8 and
  // therefore goes to the name table, where it finds nothing.
  if (key.size() == 1) {
    // Where char is signed, bytes from 0x80 up would be negative; as unsigned they compare and
    // convert as 128 to 255.
    unsigned char c = static_cast<unsigned char>(key[0]);
    // Plain ASCII arithmetic, independent of the locale. The case is lost here on purpose of the
    // lookup: "A" gives the same code as "a" and no shifted character.
    if (c >= 'A' && c <= 'Z')
      c += 'a' - 'A';
    if (std::optional<CharacterKey> found = LookUpCharacter(c)) {
      code = found->code;
      // The byte still equals the caller's character at this point, because lower-casing changes
      // letters only and letters are never flagged as shifted. For "+" this stores u'+'.
      if (found->shifted)
        shifted = static_cast<char16_t>(c);
    }
  } else {
    // The view cannot be changed in place, and the original spelling is still needed for the
    // warning below.
    std::string lower(key);
    for (char& c : lower) {
      if (c >= 'A' && c <= 'Z')
        c += 'a' - 'A';
    }
    // std::string_view compares bytes as unsigned char, a shorter prefix
    // first: the order the table is sorted in.
    const NamedKey* found = std::lower_bound(
        std::begin(kNamedKeyTable), std::end(kNamedKeyTable), lower,
        [](const NamedKey& row, const std::string& name) {
          // Wrapping the name in a view compares both sides by the same rule that the compile-time
          // check used.
          return row.name < std::string_view(name);
        });
    // The search gives the first row not less than the name, which need not be a match: "ent"
    // lands on "enter" and "f25" on "f3", and the comparison rejects both. A name behind
    // "volumeup" gives the end, so that test must come first. The empty string lands on "alt" and
    // is rejected as well.
    if (found != std::end(kNamedKeyTable) && found->name == lower) {
      code = found->code;
      // Of all names only "plus" has a character here; it behaves like the single character "+".
      if (found->shifted_character != kNoShift)
        shifted = found->shifted_character;
    }
  }
  // One check serves both paths, so an unknown key is logged once, in the caller's spelling.
  if (code == KeyboardCode::kUnknown)
    LOG(WARNING) << kUnknownKeyWarning << key;
  *shifted_character = shifted;
  return code;
}

}  // namespace vornelle

// The US layout: keyboard codes to key positions and names, and what a key
// means under Shift and Caps Lock.
#include "engine/content/common/us_keyboard_layout.h"

#include <string>

#include "engine/content/common/event_flags.h"
#include "engine/content/common/input_event.h"
#include "gtest/gtest.h"

namespace engine {
namespace {

// Checks the layout as a chain: a raw keyboard code becomes a key position, and the position gives
// a name and a meaning with and without Shift. Further cases cover Caps Lock, codes that belong to
// no key and the promise that a failed lookup leaves its output alone. The last two tests leave
// the layout and cover the text form of DomKey values and the conversion of input event modifiers
// to event flags.
TEST(UsKeyboardLayoutTest, KeysByCode) {
  struct Case {
    // A raw number cast to KeyboardCode, so the table also holds the enum to these values.
    int keyboard_code;
    const char* code_name;
    const char* key;          // Without modifiers.
    const char* shifted_key;  // With Shift.
  } cases[] = {
      {0x41, "KeyA", "a", "A"},
      {0x5A, "KeyZ", "z", "Z"},
      {0x30, "Digit0", "0", ")"},
      {0x32, "Digit2", "2", "@"},
      {0x39, "Digit9", "9", "("},
      {0xBB, "Equal", "=", "+"},
      {0xDE, "Quote", "'", "\""},
      {0xDC, "Backslash", "\\", "|"},
      {0x20, "Space", " ", " "},
      {0x0D, "Enter", "Enter", "Enter"},
      {0x10, "ShiftLeft", "Shift", "Shift"},
      {0xE1, "AltRight", "AltGraph", "AltGraph"},
      {0x70, "F1", "F1", "F1"},
      {0x7B, "F12", "F12", "F12"},
      {0x7C, "F13", "F13", "F13"},
      {0x87, "F24", "F24", "F24"},
      {0x60, "Numpad0", "0", "0"},
      {0x69, "Numpad9", "9", "9"},
      {0x6B, "NumpadAdd", "+", "+"},
      {0xB3, "MediaPlayPause", "MediaPlayPause", "MediaPlayPause"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code_name);
    DomCode code = UsLayoutKeyboardCodeToDomCode(
        static_cast<KeyboardCode>(c.keyboard_code));
    EXPECT_EQ(DomCodeToString(code), c.code_name);
    DomKey key;
    // Stops the test on failure, because |key| would not hold a meaning worth comparing.
    ASSERT_TRUE(UsLayoutDomCodeToDomKey(code, kEventFlagNone, &key));
    EXPECT_EQ(key.ToString(), c.key);
    ASSERT_TRUE(UsLayoutDomCodeToDomKey(code, kEventFlagShiftDown, &key));
    EXPECT_EQ(key.ToString(), c.shifted_key);
  }
}

TEST(UsKeyboardLayoutTest, CapsLockAndUnknownKeys) {
  DomKey key;
  ASSERT_TRUE(
      UsLayoutDomCodeToDomKey(DomCode::kKeyA, kEventFlagCapsLockOn, &key));
  EXPECT_EQ(key, DomKey::FromCharacter('A'));
  // Shift undoes Caps Lock for letters, so both together give lower case again.
  ASSERT_TRUE(UsLayoutDomCodeToDomKey(
      DomCode::kKeyA, kEventFlagCapsLockOn | kEventFlagShiftDown, &key));
  EXPECT_EQ(key, DomKey::FromCharacter('a'));
  // Caps Lock leaves digits alone.
  ASSERT_TRUE(
      UsLayoutDomCodeToDomKey(DomCode::kDigit1, kEventFlagCapsLockOn, &key));
  EXPECT_EQ(key, DomKey::FromCharacter('1'));

  // Guards against a match with the code-only rows, which carry kUnknown too.
  EXPECT_EQ(UsLayoutKeyboardCodeToDomCode(KeyboardCode::kUnknown),
            DomCode::kNone);
  EXPECT_EQ(UsLayoutKeyboardCodeToDomCode(static_cast<KeyboardCode>(0xFF)),
            DomCode::kNone);
  // A value set beforehand, so that a write by either failing call below would show.
  key = DomKey(123);
  EXPECT_FALSE(UsLayoutDomCodeToDomKey(DomCode::kNone, 0, &key));
  EXPECT_FALSE(
      UsLayoutDomCodeToDomKey(static_cast<DomCode>(0x070099), 0, &key));
  EXPECT_EQ(key, DomKey(123));
  EXPECT_EQ(DomCodeToString(static_cast<DomCode>(0x070099)), "");
}

// 0xD800 is a surrogate and 0x1FFFFF lies above the last Unicode code point, 0x10FFFF. Neither has
// a UTF-8 form, so both read as "Unidentified".
TEST(UsKeyboardLayoutTest, DomKeyTextForms) {
  EXPECT_EQ(DomKey::FromCharacter(0xE9).ToString(), "\xc3\xa9");
  EXPECT_EQ(DomKey::FromCharacter(0x1F600).ToString(), "\xf0\x9f\x98\x80");
  EXPECT_EQ(DomKey::FromCharacter(0xD800).ToString(), "Unidentified");
  EXPECT_EQ(DomKey::FromCharacter(0x1FFFFF).ToString(), "Unidentified");
  EXPECT_EQ(DomKey::DeadKey(0x301).ToString(), "Dead");
  EXPECT_EQ(DomKey().ToString(), "Unidentified");
  // The named bit is set, but the number under it belongs to no named key.
  EXPECT_EQ(DomKey(DomKey::kNamedBit | 0xFFFF).ToString(), "Unidentified");
  EXPECT_TRUE(DomKey::FromCharacter('a').IsCharacter());
  EXPECT_FALSE(DomKey::DeadKey('a').IsCharacter());
}

TEST(UsKeyboardLayoutTest, ModifierBitsToEventFlags) {
  EXPECT_EQ(
      ModifiersToEventFlags(InputEvent::kShiftKey | InputEvent::kControlKey |
                            InputEvent::kAltKey | InputEvent::kMetaKey),
      kEventFlagShiftDown | kEventFlagControlDown | kEventFlagAltDown |
          kEventFlagCommandDown);
  // Auto-repeat and the left-key mark are dropped here; only Caps Lock comes through.
  EXPECT_EQ(
      ModifiersToEventFlags(InputEvent::kCapsLockOn |
                            InputEvent::kIsAutoRepeat | InputEvent::kIsLeft),
      kEventFlagCapsLockOn);
}

}  // namespace
}  // namespace engine

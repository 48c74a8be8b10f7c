// Accelerator texts: modifiers, the key, shifted characters and the refusals.
#include "common/converters/accelerator_parser.h"

#include <string>

#include "engine/content/common/event_flags.h"
#include "gtest/gtest.h"

namespace vornelle {
namespace {

using engine::KeyboardAccelerator;
using engine::KeyboardCode;

constexpr int kShift = engine::kEventFlagShiftDown;
constexpr int kControl = engine::kEventFlagControlDown;
constexpr int kAlt = engine::kEventFlagAltDown;
constexpr int kCommand = engine::kEventFlagCommandDown;
constexpr int kAltGr = engine::kEventFlagAltGrDown;

TEST(AcceleratorParserTest, AcceptedTexts) {
  struct Case {
    std::string text;
    int key_code;
    int modifiers;
    char16_t shifted;  // 0 for none.
  } cases[] = {
      {"A", 0x41, 0, 0},
      {"CommandOrControl+Shift+Z", 0x5A, kControl | kShift, 0},
      {"Ctrl+Alt+Super+AltGr+F5", 0x74, kControl | kAlt | kCommand | kAltGr, 0},
      {" ctrl + q ", 0x51, kControl, 0},
      // A character typed with Shift adds Shift by itself.
      {"Ctrl+?", 0xBF, kControl | kShift, u'?'},
      {"Plus", 0xBB, kShift, u'+'},
      // Two keys: the second is the key.
      {"A+B", 0x42, 0, 0},
      // Doubled and outer separators add nothing.
      {"+Ctrl++K+", 0x4B, kControl, 0},
      // The shifted character stays with its key when a modifier follows.
      {"?+Alt", 0xBF, kAlt | kShift, u'?'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    KeyboardAccelerator accelerator;
    accelerator.source_device_id = 7;
    accelerator.key_state = KeyboardAccelerator::KeyState::kReleased;
    ASSERT_TRUE(ParseAcceleratorText(c.text, &accelerator));
    EXPECT_EQ(static_cast<int>(accelerator.key_code), c.key_code);
    EXPECT_EQ(accelerator.modifiers, c.modifiers);
    EXPECT_EQ(accelerator.has_shifted_character, c.shifted != 0);
    EXPECT_EQ(accelerator.shifted_character, c.shifted);
    EXPECT_EQ(accelerator.key_state, KeyboardAccelerator::KeyState::kPressed);
    EXPECT_EQ(accelerator.source_device_id,
              KeyboardAccelerator::kNoSourceDevice);
    EXPECT_TRUE(accelerator.time_stamp.is_null());
  }
}

TEST(AcceleratorParserTest, RefusedTextsLeaveTheAcceleratorUntouched) {
  const std::string refused[] = {
      "",
      "Ctrl+Shift",
      "Ctrl+",
      "+",
      "Ctrl+A+NoSuchKey",  // An unknown key replaces the known one.
      "Ctrl+\xc3\xa9",     // Not ASCII.
      "Ctrl+Ent",
  };
  for (const std::string& text : refused) {
    SCOPED_TRACE(text);
    KeyboardAccelerator accelerator;
    accelerator.key_code = KeyboardCode::kF1;
    accelerator.modifiers = kAlt;
    EXPECT_FALSE(ParseAcceleratorText(text, &accelerator));
    EXPECT_EQ(accelerator.key_code, KeyboardCode::kF1);
    EXPECT_EQ(accelerator.modifiers, kAlt);
  }
}

}  // namespace
}  // namespace vornelle

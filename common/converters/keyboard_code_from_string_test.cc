// Key names and characters to keyboard codes, shifted symbols, and the warning
// for unknown keys.
#include "common/converters/keyboard_code_from_string.h"

#include <string>
#include <vector>

#include "engine/base/logging.h"
#include "gtest/gtest.h"

namespace vornelle {
namespace {

using engine::KeyboardCode;

// Collects warning texts while alive.
class ScopedWarningCapture {
 public:
  // The handler captures this, so it must not stay installed after the object is gone; the
  // destructor takes it out.
  ScopedWarningCapture() {
    engine::SetLogMessageHandler([this](engine::LogSeverity severity,
                                        const char*, int,
                                        std::string_view message) {
      // Messages of other severities are not recorded. The text arrives as a view and is copied
      // into a string, so it can be read after the log call has returned.
      if (severity == engine::LOG_WARNING)
        warnings_.emplace_back(message);
      return true;
    });
  }
  // Installs an empty handler, not the one that was there before, so captures must not be nested.
  ~ScopedWarningCapture() { engine::SetLogMessageHandler({}); }
  const std::vector<std::string>& warnings() const { return warnings_; }

 private:
  std::vector<std::string> warnings_;
};

TEST(KeyboardCodeFromStringTest, KeysGiveTheirCodesAndShiftedCharacters) {
  struct Case {
    std::string key;
    int code;
    char16_t shifted;  // 0 for none.
  } cases[] = {
      {"a", 0x41, 0},
      {"A", 0x41, 0},
      {"z", 0x5A, 0},
      {"0", 0x30, 0},
      {"+", 0xBB, u'+'},
      {"=", 0xBB, 0},
      {":", 0xBA, u':'},
      {";", 0xBA, 0},
      {"?", 0xBF, u'?'},
      {"|", 0xDC, u'|'},
      {"\"", 0xDE, u'"'},
      {")", 0x30, u')'},
      {"(", 0x39, u'('},
      {"~", 0xC0, u'~'},
      {"\x7f", 0x2E, 0},
      {"\x08", 0x08, 0},
      {" ", 0x20, 0},
      {"Enter", 0x0D, 0},
      {"ESCAPE", 0x1B, 0},
      {"F1", 0x70, 0},
      {"f10", 0x79, 0},
      {"f24", 0x87, 0},
      {"num0", 0x60, 0},
      {"Plus", 0xBB, u'+'},
      {"CommandOrControl", 0x11, 0},
      {"Shift", 0x10, 0},
      {"Alt", 0x12, 0},
      {"Super", 0x5B, 0},
      {"AltGr", 0xE1, 0},
      {"volumeup", 0xAF, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    // Preset so that a key without a shifted character must actively reset the value; leaving it
    // alone would fail below.
    std::optional<char16_t> shifted = u'x';
    EXPECT_EQ(static_cast<int>(KeyboardCodeFromString(c.key, &shifted)),
              c.code);
    // Zero in the table stands for an empty optional, not for a stored NUL character.
    if (c.shifted)
      EXPECT_EQ(shifted, c.shifted);
    else
      EXPECT_FALSE(shifted.has_value());
  }
}

// Near misses matter most here: a prefix, a longer name, a leading blank and a function key one
// past the last must not match a neighbour in the table.
TEST(KeyboardCodeFromStringTest, UnknownKeysGiveZeroAndOneWarning) {
  const std::string unknown[] = {
      "",
      std::string("\x07"),
      std::string("\x80"),
      "\xc3\xa9",  // One character, two bytes: goes to the name table.
      "Ent",       // A prefix of a name...
      "enterr",    // ...and a name with more after it.
      " enter",
      "f25",
  };
  for (const std::string& key : unknown) {
    SCOPED_TRACE(key);
    // A new capture for each key starts with an empty list, so the count below covers one call
    // only.
    ScopedWarningCapture capture;
    std::optional<char16_t> shifted = u'x';
    EXPECT_EQ(KeyboardCodeFromString(key, &shifted), KeyboardCode::kUnknown);
    EXPECT_FALSE(shifted.has_value());
    ASSERT_EQ(capture.warnings().size(), 1u);
    // Searched for, not compared, so the message may carry other text around it. For the empty key
    // only the fixed part is matched.
    EXPECT_NE(capture.warnings()[0].find("Unknown key in key string: " + key),
              std::string::npos);
  }
  // The warning quotes the key in the caller's case.
  ScopedWarningCapture capture;
  std::optional<char16_t> shifted;
  KeyboardCodeFromString("NoSuchKey", &shifted);
  ASSERT_EQ(capture.warnings().size(), 1u);
  EXPECT_NE(capture.warnings()[0].find("NoSuchKey"), std::string::npos);
}

}  // namespace
}  // namespace vornelle

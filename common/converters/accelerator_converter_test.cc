// Accelerator values from script.
#include "common/converters/accelerator_converter.h"

#include "common/test/node_test_environment.h"
#include "engine/base/logging.h"
#include "engine/content/common/event_flags.h"
#include "gtest/gtest.h"

namespace vornelle {
namespace {

// Runs script literals through ScriptValueToAccelerator. A parsable string must fill in the key
// code and modifiers, while other values and refused texts must return false and leave the
// accelerator alone. The fixture adds nothing to test::NodeTest and only names the suite.
class AcceleratorConverterTest : public test::NodeTest {};

TEST_F(AcceleratorConverterTest, OnlyParsableStringsConvert) {
  engine::KeyboardAccelerator accelerator;
  ASSERT_TRUE(ScriptValueToAccelerator(isolate(), Run("'CmdOrCtrl+Shift+N'"),
                                       &accelerator));
  EXPECT_EQ(accelerator.key_code, engine::KeyboardCode(0x4E));
  EXPECT_EQ(accelerator.modifiers,
            engine::kEventFlagControlDown | engine::kEventFlagShiftDown);

  // Stays in force until another handler is set, hence the empty handler at the end of the test.
  engine::SetLogMessageHandler(
      [](engine::LogSeverity, const char*, int, std::string_view) {
        return true;  // The parser's refusals are logged.
      });
  for (const char* script :
       {"65", "({})", "null", "['Ctrl+A']", "''", "'Ctrl'", "'Ctrl+\\u00e9'",
        "'Ctrl+\\ud800'", "new String('Ctrl+A')"}) {
    SCOPED_TRACE(script);
    engine::KeyboardAccelerator untouched;
    // A key that no script below names, so a write on a failed conversion would show.
    untouched.key_code = engine::KeyboardCode::kF1;
    EXPECT_FALSE(ScriptValueToAccelerator(isolate(), Run(script), &untouched));
    EXPECT_EQ(untouched.key_code, engine::KeyboardCode::kF1);
  }
  engine::SetLogMessageHandler({});
}

}  // namespace
}  // namespace vornelle

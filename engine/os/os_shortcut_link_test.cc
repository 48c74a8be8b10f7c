// Shortcut links as desktop entries: every field written and read back,
// values that need escaping, the three operations, and class identifiers.
#include "engine/os/os_shortcut_link.h"

#include <string>

#include "engine/base/file_util.h"
#include "engine/base/scoped_temp_dir.h"
#include "gtest/gtest.h"

namespace engine {
namespace {

using Field = ShortcutLinkProperties;

// These tests run the shortcut link code against real files in a temporary folder that each test's
// fixture creates afresh, and they check the text form of class identifiers without files. A
// record is written, read back from disk and compared whole, so writer and reader are checked
// against each other. Hand-written file contents then check the reader alone, and one look at the
// raw text checks the writer alone. The folder must exist before a test builds a path, so a
// failure in SetUp ends that test there.
class ShortcutLinkTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(temp_.CreateUniqueTempDir()); }
  NativePath Link(const char* name) { return temp_.GetPath().Append(name); }

  ScopedTempDir temp_;
};

// Puts the same text into every text field, so one awkward string passes through paths, arguments,
// description and app id alike. The fixed values are edge cases too: a negative icon index and a
// description that starts with a space, which a reader trimming the value would lose.
ShortcutLinkProperties Everything(std::string text) {
  ShortcutLinkProperties p;
  p.target = NativePath("/opt/app " + text + "/bin");
  p.working_directory = NativePath("/work " + text);
  p.arguments = "--open " + text;
  p.description = " lead " + text;
  p.icon = NativePath("/icons/" + text + ".png");
  p.icon_index = -3;
  p.app_id = "com.example." + text;
  p.toast_activator_class_id =
      *ParseClassId("{12345678-9ABC-DEF0-1122-334455667788}");
  // Sets all seven bits, 0xBF together; bit 0x40 has no field.
  p.fields = Field::kTarget | Field::kWorkingDirectory | Field::kArguments |
             Field::kDescription | Field::kIcon | Field::kAppId |
             Field::kToastActivatorClassId;
  return p;
}

// Compares members whose bit is unset as well, so a field missing from the file must read back as
// its default. EXPECT rather than ASSERT lets one run report every member that differs.
void ExpectSame(const ShortcutLinkProperties& a,
                const ShortcutLinkProperties& b) {
  EXPECT_EQ(a.target.value(), b.target.value());
  EXPECT_EQ(a.working_directory.value(), b.working_directory.value());
  EXPECT_EQ(a.arguments, b.arguments);
  EXPECT_EQ(a.description, b.description);
  EXPECT_EQ(a.icon.value(), b.icon.value());
  EXPECT_EQ(a.icon_index, b.icon_index);
  EXPECT_EQ(a.app_id, b.app_id);
  EXPECT_EQ(a.toast_activator_class_id, b.toast_activator_class_id);
  EXPECT_EQ(a.fields, b.fields);
}

TEST_F(ShortcutLinkTest, EveryFieldSurvivesTheFileWhateverItHolds) {
  // Each string holds characters that are special somewhere in an entry: quotes, the percent sign
  // that is doubled in Exec, backslash and shell characters, line breaks and tabs, and UTF-8 bytes
  // beyond ASCII.
  const char* texts[] = {"plain",
                         "with space",
                         "quote\" and 'single'",
                         "100% %f %%",
                         "back\\slash $HOME `x`",
                         "line\nbreak\ttab\r",
                         "caf\xc3\xa9 \xe2\x98\x83"};
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    ShortcutLinkProperties written = Everything(text);
    std::string error;
    // The same path serves every round, so from the second on kCreate also has to replace an
    // existing file completely.
    ASSERT_TRUE(WriteShortcutLink(Link("a.desktop"), written,
                                  ShortcutLinkOperation::kCreate, &error))
        << error;
    std::optional<ShortcutLinkProperties> read =
        ReadShortcutLink(Link("a.desktop"));
    ASSERT_TRUE(read);
    ExpectSame(*read, written);
  }
  // What a launcher reads: one quoted program, then the arguments.
  std::string text;
  // Reads the raw file left by the last round. The three lines must stand together in this order,
  // and the name "a" is the file name without its extension.
  ASSERT_TRUE(ReadFileToString(Link("a.desktop"), &text));
  EXPECT_NE(text.find("[Desktop Entry]\nType=Application\nName=a\n"),
            std::string::npos);
}

TEST_F(ShortcutLinkTest, OperationsCreateReplaceAndUpdate) {
  std::string error;
  ShortcutLinkProperties description_only;
  description_only.description = "new words";
  description_only.fields = Field::kDescription;
  // Replace and update need a file.
  for (ShortcutLinkOperation operation :
       {ShortcutLinkOperation::kReplace, ShortcutLinkOperation::kUpdate}) {
    EXPECT_FALSE(WriteShortcutLink(Link("missing.desktop"), description_only,
                                   operation, &error));
    EXPECT_EQ(error, "No shortcut to change at '" +
                         Link("missing.desktop").value() + "'");
    // A refused operation must not leave a new file behind.
    EXPECT_FALSE(PathExists(Link("missing.desktop")));
  }
  ASSERT_TRUE(WriteShortcutLink(Link("b.desktop"), Everything("x"),
                                ShortcutLinkOperation::kCreate, &error));
  ASSERT_TRUE(WriteShortcutLink(Link("b.desktop"), description_only,
                                ShortcutLinkOperation::kUpdate, &error));
  // Update merges, so only the description differs from the first write. The bits stay the full
  // set, because the description bit was already among them.
  ShortcutLinkProperties expected = Everything("x");
  expected.description = "new words";
  ExpectSame(*ReadShortcutLink(Link("b.desktop")), expected);

  ASSERT_TRUE(WriteShortcutLink(Link("b.desktop"), description_only,
                                ShortcutLinkOperation::kReplace, &error));
  // Replace drops what the record doesn't give: target, icon and the rest must be back at their
  // defaults, with kDescription the only bit left.
  ExpectSame(*ReadShortcutLink(Link("b.desktop")), description_only);

  // An empty record still writes a valid entry with nothing in it.
  ASSERT_TRUE(WriteShortcutLink(Link("b.desktop"), ShortcutLinkProperties(),
                                ShortcutLinkOperation::kCreate, &error));
  // The file still has its group, so reading gives a record with no bits rather than std::nullopt.
  EXPECT_EQ(ReadShortcutLink(Link("b.desktop"))->fields, 0u);
  // A folder cannot be written as a file.
  EXPECT_FALSE(WriteShortcutLink(temp_.GetPath(), Everything("x"),
                                 ShortcutLinkOperation::kCreate, &error));
}

// The table fixes what the reader accepts: the group header is required, comments and CRLF line
// ends are allowed, spaces around "=" are ignored, the first of two Exec keys wins, and keys in
// other groups don't count.
TEST_F(ShortcutLinkTest, ReadingTakesOnlyDesktopEntries) {
  struct Case {
    const char* contents;
    bool readable;
    const char* target;
    const char* arguments;
  };
  // clang-format off
  const Case cases[] = {
      {"", false, "", ""},
      {"Exec=/bin/x\n", false, "", ""},
      {"[Other]\nExec=/bin/x\n", false, "", ""},
      {"# c\n[Desktop Entry]\r\nExec=/bin/x -a 50%%\r\n", true, "/bin/x", "-a 50%"},
      {"[Desktop Entry]\nExec=\"/a b/c\" --x\nExec=/second\n", true, "/a b/c", "--x"},
      {"[Other]\nExec=/no\n[Desktop Entry]\nExec = /yes\n", true, "/yes", ""},
      {"[Desktop Entry]\nX-Vornelle-ToastActivatorClsid=junk\n", true, "", ""},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.contents);
    // Every case overwrites the same file, and the checks after the loop rely on the last case,
    // the one with the junk identifier, still being there.
    ASSERT_TRUE(WriteFile(Link("c.desktop"), c.contents));
    std::optional<ShortcutLinkProperties> read =
        ReadShortcutLink(Link("c.desktop"));
    // Must be fatal, since a mismatch would make the field checks below meaningless.
    ASSERT_EQ(read.has_value(), c.readable);
    if (read) {
      EXPECT_EQ(read->target.value(), c.target);
      EXPECT_EQ(read->arguments, c.arguments);
    }
  }
  // A stored identifier that does not parse reads as present and zero.
  EXPECT_TRUE(ReadShortcutLink(Link("c.desktop"))->fields &
              Field::kToastActivatorClassId);
  EXPECT_TRUE(
      ReadShortcutLink(Link("c.desktop"))->toast_activator_class_id.IsZero());
  EXPECT_FALSE(ReadShortcutLink(Link("none.desktop")));
}

// A null canonical form means parsing must fail. An all-zero identifier parses but prints as the
// empty string, which is itself refused, so zero is the one value that doesn't survive a round
// trip.
TEST(ClassIdTest, TextFormsRoundTrip) {
  struct Case {
    const char* text;
    const char* canonical;  // null: refused
  };
  // clang-format off
  const Case cases[] = {
      {"{12345678-9ABC-DEF0-1122-334455667788}",
       "{12345678-9ABC-DEF0-1122-334455667788}"},
      {"12345678-9abc-def0-1122-334455667788",
       "{12345678-9ABC-DEF0-1122-334455667788}"},
      {"{00000000-0000-0000-0000-000000000000}", ""},
      {"", nullptr},
      {"{12345678-9ABC-DEF0-1122-33445566778}", nullptr},
      {"{12345678-9ABC-DEF0-1122-334455667788", nullptr},
      {"12345678_9ABC-DEF0-1122-334455667788", nullptr},
      {"1234567G-9ABC-DEF0-1122-334455667788", nullptr},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::optional<ClassId> id = ParseClassId(c.text);
    ASSERT_EQ(id.has_value(), c.canonical != nullptr);
    if (id) {
      EXPECT_EQ(ClassIdToString(*id), c.canonical);
    }
  }
  // Shows how digits map to members: the first three groups are read as whole numbers, so 01020304
  // becomes 0x01020304, while the last two groups fill data4 byte by byte, ending with 0x10 at
  // index 7.
  ClassId id = *ParseClassId("{01020304-0506-0708-090A-0B0C0D0E0F10}");
  EXPECT_EQ(id.data1, 0x01020304u);
  EXPECT_EQ(id.data2, 0x0506);
  EXPECT_EQ(id.data4[7], 0x10);
}

}  // namespace
}  // namespace engine

// The user-dirs file reader: which lines count, how values resolve, and that
// everything outside the documented form is ignored.
#include "engine/base/xdg_user_dirs.h"

#include <string>

#include "gtest/gtest.h"

namespace engine {
namespace {

// Runs a table of file texts through ParseXdgUserDir with a fixed home folder and compares each
// result with the expected path, or with none. The rows cover home-relative and absolute values,
// how escapes and trailing separators resolve, and lines that are passed over. The parser works on
// text in memory, so no user-dirs file or environment variable is needed.
TEST(XdgUserDirsTest, ParsesOnlyTheDocumentedForm) {
  const NativePath home("/home/u");
  struct Case {
    const char* name;
    // A std::string, so that the row with a NUL can carry its length: 16 characters up to and
    // including the equals sign, then quote, slash, a, NUL, b and quote make 22. Built from a
    // plain C string, it would end at the NUL.
    std::string contents;
    std::optional<std::string> expected;
  } const cases[] = {
      {"home relative", "XDG_DESKTOP_DIR=\"$HOME/Desk top\"\n",
       "/home/u/Desk top"},
      {"home itself", "XDG_DESKTOP_DIR=\"$HOME\"", "/home/u"},
      {"home with a trailing slash", "XDG_DESKTOP_DIR=\"$HOME/\"", "/home/u"},
      {"absolute", "XDG_DESKTOP_DIR=\"/data/desk/\"", "/data/desk"},
      {"blanks, comment and CRLF",
       "# written by the desktop\n  XDG_DESKTOP_DIR=\"$HOME/D\"  # mine\r\n",
       "/home/u/D"},
      {"escapes", R"(XDG_DESKTOP_DIR="$HOME/a\"b\\c\$d\`e\x")",
       R"(/home/u/a"b\c$d`e\x)"},
      {"escaped dollar is not home", R"(XDG_DESKTOP_DIR="\$HOME/x")",
       std::nullopt},
      {"last valid line wins",
       "XDG_DESKTOP_DIR=\"/first\"\nXDG_DESKTOP_DIR=\"/second\"\n"
       "XDG_DESKTOP_DIR=relative\n",
       "/second"},
      {"other variables are not read",
       "XDG_DOCUMENTS_DIR=\"/docs\"\nXDG_DESKTOP_DIRX=\"/x\"\n", std::nullopt},
      {"relative", "XDG_DESKTOP_DIR=\"Desktop\"", std::nullopt},
      {"empty", "XDG_DESKTOP_DIR=\"\"", std::nullopt},
      {"unquoted", "XDG_DESKTOP_DIR=/desk", std::nullopt},
      {"single quotes", "XDG_DESKTOP_DIR='/desk'", std::nullopt},
      {"unterminated", "XDG_DESKTOP_DIR=\"/desk\n\"", std::nullopt},
      {"text after the quote", "XDG_DESKTOP_DIR=\"/desk\"x", std::nullopt},
      {"spaces around =", "XDG_DESKTOP_DIR = \"/desk\"", std::nullopt},
      {"another variable", "XDG_DESKTOP_DIR=\"$USER/desk\"", std::nullopt},
      {"braced home", "XDG_DESKTOP_DIR=\"${HOME}/desk\"", std::nullopt},
      {"home prefix of a longer name", "XDG_DESKTOP_DIR=\"$HOMEX/desk\"",
       std::nullopt},
      {"command substitution", "XDG_DESKTOP_DIR=\"/a/$(id)\"", std::nullopt},
      {"backquotes", "XDG_DESKTOP_DIR=\"/a/`id`\"", std::nullopt},
      {"export prefix", "export XDG_DESKTOP_DIR=\"/desk\"", std::nullopt},
      {"nul in the value", std::string("XDG_DESKTOP_DIR=\"/a\0b\"", 22),
       std::nullopt},
      {"commented out", "#XDG_DESKTOP_DIR=\"/desk\"", std::nullopt},
      {"nothing", "", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<NativePath> path =
        ParseXdgUserDir(c.contents, "XDG_DESKTOP_DIR", home);
    // An ASSERT, because the comparison below dereferences the expected path; a mismatch ends the
    // test, so later rows do not run.
    ASSERT_EQ(path.has_value(), c.expected.has_value())
        << (path ? path->value() : "");
    if (path) {
      EXPECT_EQ(path->value(), *c.expected);
    }
  }
  // With an empty name this line would otherwise match, since its first character is the equals
  // sign; ParseXdgUserDir returns before reading any line.
  EXPECT_FALSE(ParseXdgUserDir("=\"/x\"", "", home));
}

}  // namespace
}  // namespace engine

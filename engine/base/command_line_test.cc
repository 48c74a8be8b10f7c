// ProcessCommandLine: parsing keeps the original order and "--"; lookups,
// appends and removals keep the line parseable to the same meaning.
#include "engine/base/command_line.h"

#include <optional>
#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace engine {
namespace {

using StringVector = ProcessCommandLine::StringVector;

// Exercises ProcessCommandLine from parsing through edits to the process-wide instance, mostly by
// comparing whole argument vectors, so a misplaced entry shows up as well as a wrong value.
// Several tests feed argv() back into a new line and expect the same switches and plain arguments,
// which is the property that appends and removals have to keep. Most tests build their own lines
// and share nothing. The ones that touch the process-wide instance use a fixture that clears it
// before and after each test.
TEST(ProcessCommandLineTest, ParsingTable) {
  // argv starts with the program, while args and switches list only what should be found after it.
  struct Case {
    const char* name;
    StringVector argv;
    StringVector args;
    ProcessCommandLine::SwitchMap switches;
  } const cases[] = {
      {"program only", {"/bin/app"}, {}, {}},
      {"switch forms",
       {"app", "--a", "--b=1", "--c=", "--d=x=y", "--E=Up"},
       {},
       {{"a", ""}, {"b", "1"}, {"c", ""}, {"d", "x=y"}, {"E", "Up"}}},
      {"single dash and odd forms are plain",
       {"app", "-x", "-", "-5", "--=v", "---y"},
       {"-x", "-", "-5", "--=v"},
       {{"-y", ""}}},
      {"interleaved before the terminator",
       {"app", "one", "--a", "two", "--b=2"},
       {"one", "two"},
       {{"a", ""}, {"b", "2"}}},
      {"terminator ends switches",
       {"app", "--a", "--", "--b", "--", "c"},
       {"--b", "--", "c"},
       {{"a", ""}}},
      {"last value wins", {"app", "--a=1", "--a=2"}, {}, {{"a", "2"}}},
      {"case-sensitive names",
       {"app", "--Type=x", "--type=y"},
       {},
       {{"Type", "x"}, {"type", "y"}}},
      {"url after terminator",
       {"app", "myapp://open", "--", "extra"},
       {"myapp://open", "extra"},
       {}},
  };
  for (const Case& c : cases) {
    // All rows run through the same checks, so the row's name is what identifies a failure.
    SCOPED_TRACE(c.name);
    const ProcessCommandLine line(c.argv);
    EXPECT_EQ(line.argv(), c.argv) << "original order kept";
    // Reads c.argv[0], so every row needs at least a program entry.
    EXPECT_EQ(line.GetProgram().value(), c.argv[0]);
    // Only the first "--" disappears: {"app", "--a", "--", "--b", "--", "c"} gives {"--b", "--",
    // "c"}.
    EXPECT_EQ(line.GetArgs(), c.args);
    // Exactly two dashes are stripped from a switch, so "---y" is expected under the name "-y".
    EXPECT_EQ(line.GetSwitches(), c.switches);

    // Round trip: the argv parses back to the same line.
    const ProcessCommandLine again(line.argv());
    EXPECT_EQ(again.argv(), line.argv());
    EXPECT_EQ(again.GetArgs(), line.GetArgs());
    EXPECT_EQ(again.GetSwitches(), line.GetSwitches());
  }
}

TEST(ProcessCommandLineTest, FromArgcArgv) {
  const char* const argv[] = {"/usr/bin/app", "--type=renderer", "file.txt"};
  const ProcessCommandLine line(3, argv);
  EXPECT_EQ(line.argv(),
            (StringVector{"/usr/bin/app", "--type=renderer", "file.txt"}));
  EXPECT_EQ(line.GetSwitchValueASCII("type"), "renderer");
  EXPECT_FALSE(line.HasSwitch("Type"));

  // The constructor does not read the kernel's copy as Init does for the same arguments. It leaves
  // one empty entry, so argv()[0] still exists.
  const ProcessCommandLine empty(0, nullptr);
  EXPECT_EQ(empty.argv(), StringVector{""});
  EXPECT_TRUE(empty.GetProgram().empty());
}

// The one-switch lookup reads an argument vector as the parser does.
TEST(ProcessCommandLineTest, FindSwitchValueReadsAsParsingDoes) {
  // std::nullopt means the switch is absent, while "" means it is present without a value; the
  // rows keep the two apart.
  struct Case {
    const char* name;
    StringVector argv;
    std::optional<std::string> type;  // what FindSwitchValue gives for "type"
  } const cases[] = {
      {"absent", {"app", "plain"}, std::nullopt},
      {"value", {"app", "--type=renderer"}, "renderer"},
      {"bare", {"app", "--type"}, ""},
      {"empty value", {"app", "--type="}, ""},
      {"value holding =", {"app", "--type=a=b"}, "a=b"},
      {"single dash is plain", {"app", "-type=renderer"}, std::nullopt},
      {"triple dash names another switch", {"app", "---type=x"}, std::nullopt},
      {"longer name", {"app", "--typeface=x", "--types"}, std::nullopt},
      {"case-sensitive", {"app", "--TYPE=renderer"}, std::nullopt},
      {"last wins", {"app", "--type=a", "--type=b"}, "b"},
      {"bare after a value", {"app", "--type=a", "--type"}, ""},
      {"after the terminator", {"app", "--", "--type=x"}, std::nullopt},
      {"before and after the terminator",
       {"app", "--type=a", "--", "--type=b"},
       "a"},
      {"the program is not an argument", {"--type=x"}, std::nullopt},
      {"no program", {}, std::nullopt},
  };
  // Some probes match near misses in the table, such as "-type" for "---type=x". The empty name
  // checks that both readers agree about a bare "--".
  const char* const kProbes[] = {"type", "TYPE", "-type", "typeface", ""};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The pointers borrow from the strings in c.argv, which outlive them. The row without a
    // program gives a count of 0.
    std::vector<const char*> pointers;
    for (const std::string& arg : c.argv) {
      pointers.push_back(arg.c_str());
    }
    const int argc = static_cast<int>(pointers.size());
    EXPECT_EQ(ProcessCommandLine::FindSwitchValue(c.argv, "type"), c.type);
    const ProcessCommandLine line(c.argv);
    for (const char* probe : kProbes) {
      SCOPED_TRACE(probe);
      // GetSwitchValueNative returns "" both for a bare switch and for an absent one, so HasSwitch
      // has to be asked first to build a comparable optional.
      const std::optional<std::string> parsed =
          line.HasSwitch(probe)
              ? std::optional<std::string>(line.GetSwitchValueNative(probe))
              : std::nullopt;
      EXPECT_EQ(ProcessCommandLine::FindSwitchValue(c.argv, probe), parsed);
      EXPECT_EQ(
          ProcessCommandLine::FindSwitchValue(argc, pointers.data(), probe),
          parsed);
    }
  }

  // A null vector, a negative count and null entries read as nothing there.
  EXPECT_EQ(ProcessCommandLine::FindSwitchValue(3, nullptr, "type"),
            std::nullopt);
  const char* const argv[] = {"app", nullptr, "--type=x", nullptr};
  EXPECT_EQ(ProcessCommandLine::FindSwitchValue(-1, argv, "type"),
            std::nullopt);
  // The null at index 1 counts as an empty plain argument and does not end the scan, so "--type=x"
  // at index 2 is still found.
  EXPECT_EQ(ProcessCommandLine::FindSwitchValue(4, argv, "type"), "x");
}

TEST(ProcessCommandLineTest, ValueForms) {
  // "\xc3\xa9" is the UTF-8 form of U+00E9, while the byte 0xFF can never occur in valid UTF-8.
  const ProcessCommandLine line(
      StringVector{"app", "--ascii=plain", "--utf8=caf\xc3\xa9",
                   "--broken=a\xff", "--path=/tmp/x y", "--bare"});
  EXPECT_EQ(line.GetSwitchValueASCII("ascii"), "plain");
  // This is the same result as for a missing switch, so a caller that expects other text has to
  // use the native or wide form.
  EXPECT_EQ(line.GetSwitchValueASCII("utf8"), "") << "non-ASCII";
  EXPECT_EQ(line.GetSwitchValueNative("utf8"), "caf\xc3\xa9");
  EXPECT_EQ(line.GetSwitchValueWide("utf8"), u"caf\u00e9");
  EXPECT_EQ(line.GetSwitchValueWide("broken"), u"a\ufffd");
  // The space stays inside the value because each vector entry is one argument and is never split
  // again.
  EXPECT_EQ(line.GetSwitchValuePath("path"), NativePath("/tmp/x y"));
  EXPECT_TRUE(line.HasSwitch("bare"));
  EXPECT_EQ(line.GetSwitchValueNative("bare"), "");
  EXPECT_FALSE(line.HasSwitch("missing"));
  EXPECT_EQ(line.GetSwitchValueNative("missing"), "");
  EXPECT_EQ(line.GetSwitchValueWide("missing"), u"");
}

TEST(ProcessCommandLineTest, AppendsStayWhatTheyWere) {
  // The terminator starts at index 3. Each of the three appended switches goes in at its position
  // and pushes it along, so it ends at index 6.
  ProcessCommandLine line(
      StringVector{"app", "--first", "plain", "--", "--after"});
  EXPECT_TRUE(line.AppendSwitch("flag"));
  EXPECT_TRUE(line.AppendSwitchASCII("level", "2"));
  EXPECT_TRUE(line.AppendSwitchPath("dir", NativePath("/a b")));
  EXPECT_TRUE(line.AppendArg("tail"));
  // The line already has a "--", so none is added for this argument.
  EXPECT_TRUE(line.AppendArg("--looks-like-a-switch"));
  // Switches go before the terminator, arguments at the end.
  EXPECT_EQ(line.argv(),
            (StringVector{"app", "--first", "plain", "--flag", "--level=2",
                          "--dir=/a b", "--", "--after", "tail",
                          "--looks-like-a-switch"}));
  EXPECT_EQ(line.GetSwitchValueASCII("level"), "2");

  const ProcessCommandLine reparsed(line.argv());
  EXPECT_EQ(reparsed.GetSwitches(), line.GetSwitches());
  EXPECT_EQ(reparsed.GetArgs(), (StringVector{"plain", "--after", "tail",
                                              "--looks-like-a-switch"}));
}

TEST(ProcessCommandLineTest, SwitchLikeArgumentGetsATerminator) {
  // Without a program, slot 0 still holds an empty string, as the expected vector below shows.
  ProcessCommandLine line(ProcessCommandLine::kNoProgram);
  EXPECT_TRUE(line.AppendArg("a"));
  // This append brings in the terminator, giving {"", "a", "--", "--b"}. The "--" appended next is
  // then already plain, and the later switch "c" is inserted at index 2.
  EXPECT_TRUE(line.AppendArg("--b"));
  EXPECT_TRUE(line.AppendArg("--"));
  EXPECT_TRUE(line.AppendSwitch("c"));
  EXPECT_EQ(line.argv(), (StringVector{"", "a", "--c", "--", "--b", "--"}));
  EXPECT_EQ(line.GetArgs(), (StringVector{"a", "--b", "--"}));
  EXPECT_FALSE(line.HasSwitch("b"));
  EXPECT_EQ(ProcessCommandLine(line.argv()).GetArgs(), line.GetArgs());
}

TEST(ProcessCommandLineTest, UnparseableAppendsAreRefused) {
  ProcessCommandLine line(NativePath("app"));
  // The explicit length keeps the NUL and the "b"; built from the literal alone, the string would
  // stop at "a".
  const std::string nul("a\0b", 3);
  EXPECT_FALSE(line.AppendSwitch(""));
  // Written out as "--a=b", this would read back as switch "a" with the value "b".
  EXPECT_FALSE(line.AppendSwitch("a=b"));
  EXPECT_FALSE(line.AppendSwitch(nul));
  EXPECT_FALSE(line.AppendSwitchASCII("a", nul));
  EXPECT_FALSE(line.AppendArg(nul));
  // A refused append must leave both the vector and the switch map as they were.
  EXPECT_EQ(line.argv(), StringVector{"app"});
  EXPECT_TRUE(line.GetSwitches().empty());
}

TEST(ProcessCommandLineTest, RemoveSwitch) {
  ProcessCommandLine line(
      StringVector{"app", "--a=1", "x", "--b", "--a=2", "--", "--a=3"});
  // Both occurrences before the terminator go, moving it from index 5 to index 3. "--a=3" stays
  // because it is a plain argument there.
  line.RemoveSwitch("a");
  EXPECT_FALSE(line.HasSwitch("a"));
  EXPECT_EQ(line.argv(), (StringVector{"app", "x", "--b", "--", "--a=3"}));
  EXPECT_EQ(line.GetArgs(), (StringVector{"x", "--a=3"}));
  // The terminator moved with the removal: new switches go before it.
  EXPECT_TRUE(line.AppendSwitch("c"));
  EXPECT_EQ(line.argv(),
            (StringVector{"app", "x", "--b", "--c", "--", "--a=3"}));
  line.RemoveSwitch("missing");
  EXPECT_EQ(line.argv().size(), 6u);
}

TEST(ProcessCommandLineTest, CopySwitchesFrom) {
  const ProcessCommandLine source(
      StringVector{"parent", "--lang=fr", "--flag", "--other=1", "arg"});
  static const char* const kNames[] = {"lang", "flag", "absent"};
  ProcessCommandLine child(NativePath("child"));
  // The array binds to the span overload. "absent" is skipped rather than added as an empty
  // switch, and the source's plain argument is not copied.
  child.CopySwitchesFrom(source, kNames);
  EXPECT_EQ(child.argv(), (StringVector{"child", "--lang=fr", "--flag"}));

  ProcessCommandLine second(NativePath("child"));
  // A braced list selects the initializer_list overload.
  second.CopySwitchesFrom(source, {"other"});
  EXPECT_EQ(second.argv(), (StringVector{"child", "--other=1"}));
}

TEST(ProcessCommandLineTest, ProgramAndStrings) {
  ProcessCommandLine line(
      StringVector{"/opt/my app/bin", "--a=it's", "plain", "", "x;rm -rf /"});
  // For the apostrophe, the quoted text is closed, an escaped quote is written and the quoting
  // opens again. The empty argument has to appear as '' or it would vanish when pasted into a
  // shell.
  EXPECT_EQ(line.GetCommandLineString(),
            "'/opt/my app/bin' '--a=it'\\''s' plain '' 'x;rm -rf /'");
  EXPECT_EQ(line.GetArgumentsString(), "'--a=it'\\''s' plain '' 'x;rm -rf /'");
  line.SetProgram(NativePath("/bin/other"));
  EXPECT_EQ(line.GetProgram(), NativePath("/bin/other"));
  EXPECT_EQ(line.argv()[0], "/bin/other");
}

TEST(ProcessCommandLineTest, CopyAndMove) {
  ProcessCommandLine original(StringVector{"app", "--a", "--", "x"});
  ProcessCommandLine copy = original;
  // The new switch must reach neither the original's vector nor its map.
  EXPECT_TRUE(copy.AppendSwitch("b"));
  EXPECT_FALSE(original.HasSwitch("b"));

  ProcessCommandLine moved = std::move(copy);
  EXPECT_EQ(moved.argv(), (StringVector{"app", "--a", "--b", "--", "x"}));
  // The moved-from line is empty but usable.
  EXPECT_TRUE(copy.argv().size() == 1);  // NOLINT(bugprone-use-after-move)
  // The moved-from line must have forgotten its old terminator; otherwise this argument would be
  // added without the "--" that keeps it plain.
  EXPECT_TRUE(copy.AppendArg("--y"));
  EXPECT_EQ(copy.GetArgs(), StringVector{"--y"});
}

// The instance is shared by the whole test binary. One left over from another test would make Init
// return false, and one left behind here would leak into later tests.
class CurrentProcessCommandLineTest : public testing::Test {
 protected:
  void SetUp() override { ProcessCommandLine::Reset(); }
  void TearDown() override { ProcessCommandLine::Reset(); }
};

TEST_F(CurrentProcessCommandLineTest, InitOnceThenReset) {
  EXPECT_FALSE(ProcessCommandLine::InitializedForCurrentProcess());
  const char* const argv[] = {"app", "--one"};
  EXPECT_TRUE(ProcessCommandLine::Init(2, argv));
  const char* const other[] = {"app", "--two"};
  // The refused call must not replace the first line, which the two lookups below confirm.
  EXPECT_FALSE(ProcessCommandLine::Init(2, other)) << "already initialised";
  EXPECT_TRUE(ProcessCommandLine::ForCurrentProcess()->HasSwitch("one"));
  EXPECT_FALSE(ProcessCommandLine::ForCurrentProcess()->HasSwitch("two"));

  // Changes through the instance are seen by every later reader.
  ProcessCommandLine::ForCurrentProcess()->AppendSwitch("added");
  EXPECT_TRUE(ProcessCommandLine::ForCurrentProcess()->HasSwitch("added"));

  ProcessCommandLine::Reset();
  EXPECT_FALSE(ProcessCommandLine::InitializedForCurrentProcess());
  EXPECT_TRUE(ProcessCommandLine::Init(2, other));
  EXPECT_TRUE(ProcessCommandLine::ForCurrentProcess()->HasSwitch("two"));
}

TEST_F(CurrentProcessCommandLineTest, InitWithoutArgumentsReadsTheKernelCopy) {
  // An assertion rather than an expectation, because the test cannot go on without an instance to
  // read.
  ASSERT_TRUE(ProcessCommandLine::Init(0, nullptr));
  const ProcessCommandLine* line = ProcessCommandLine::ForCurrentProcess();
  // This test binary's own name.
  EXPECT_NE(line->GetProgram().BaseName().value().find("unittests"),
            std::string::npos)
      << line->GetProgram();
}

TEST_F(CurrentProcessCommandLineTest, ForCurrentProcessBeforeInitIsAnError) {
  // The statement runs in a child process, so its death does not end the test run. SetUp has
  // already removed any instance that could make the call succeed.
  EXPECT_DEATH(ProcessCommandLine::ForCurrentProcess(), "Init has not run");
}

}  // namespace
}  // namespace engine

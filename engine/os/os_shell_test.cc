// The shell's operations with the launcher recorded, and the real launcher
// starting a program of the test's own.
#include "engine/os/os_shell.h"

#include <sys/stat.h>

#include <string>
#include <vector>

#include "engine/base/file_util.h"
#include "engine/base/scoped_temp_dir.h"
#include "gtest/gtest.h"

namespace engine {
namespace {

// Records every launch and answers with a set result.
class RecordingLauncher : public OsShellLauncher {
 public:
  // Each call adds one entry to both lists, so they share an index until a test clears one of
  // them. The tests here clear only launches.
  std::string Run(const std::vector<std::string>& argv,
                  const NativePath& working_directory) override {
    launches.push_back(argv);
    directories.push_back(working_directory.value());
    return result;
  }

  std::vector<std::vector<std::string>> launches;
  std::vector<std::string> directories;
  // Empty by default, which the shell takes as success; a test sets a text to play a failing
  // opener.
  std::string result;
};

// The shell is one object for the whole process, so each test installs its own recorder and takes
// it out again. Otherwise a later test would reach a recorder that no longer exists.
class OsShellTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(temp_.CreateUniqueTempDir());
    OsShell::Get()->SetLauncherForTesting(&launcher_);
  }
  void TearDown() override { OsShell::Get()->SetLauncherForTesting(nullptr); }

  RecordingLauncher launcher_;
  ScopedTempDir temp_;
};

TEST_F(OsShellTest, OpensGoThroughTheOpenerAsOneArgument) {
  OsShell* shell = OsShell::Get();
  const NativePath file = temp_.GetPath().Append("a b.txt");
  // The file has to exist, because OpenPath refuses a missing path before launching. The space in
  // its name shows that the path is not split.
  ASSERT_TRUE(WriteFile(file, "x"));
  struct Case {
    std::string url;
    std::string launched;  // empty: refused before launching
    std::string result;
  };
  // clang-format off
  const std::vector<Case> cases = {
      {"https://example.test/a b?q=\"x\";rm -rf ~",
       "https://example.test/a%20b?q=%22x%22;rm%20-rf%20~", ""},
      {"mailto:someone@example.test", "mailto:someone@example.test", ""},
      {"not a url", "", "Invalid URL: 'not a url'"},
      {"", "", "Invalid URL: ''"},
      {"/relative/path", "", "Invalid URL: '/relative/path'"},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    // Cleared for each case, so that the entry at index 0 belongs to this URL and a refused one
    // leaves the list empty.
    launcher_.launches.clear();
    EXPECT_EQ(shell->OpenExternal(c.url, NativePath()), c.result);
    if (c.launched.empty()) {
      EXPECT_TRUE(launcher_.launches.empty());
    } else {
      ASSERT_EQ(launcher_.launches.size(), 1u);
      // The whole list is compared, so an extra argument would fail as well. In the first case the
      // spaces become %20 and the quotes %22, while the semicolon stays in the same single
      // argument.
      EXPECT_EQ(launcher_.launches[0],
                (std::vector<std::string>{"xdg-open", c.launched}));
    }
  }
  launcher_.launches.clear();
  EXPECT_EQ(shell->OpenExternal("https://a.test/", NativePath("/srv")), "");
  // The directories are never cleared, so the last entry is the one for this call.
  EXPECT_EQ(launcher_.directories.back(), "/srv");

  EXPECT_EQ(shell->OpenPath(file), "");
  EXPECT_EQ(launcher_.launches.back(),
            (std::vector<std::string>{"xdg-open", file.value()}));
  // A path that is not there is not launched.
  launcher_.launches.clear();
  EXPECT_EQ(shell->OpenPath(temp_.GetPath().Append("missing")),
            "Failed to open path");
  EXPECT_EQ(shell->OpenPath(NativePath()), "Failed to open path");
  EXPECT_TRUE(launcher_.launches.empty());

  // The opener's failure is the operation's.
  launcher_.result = "xdg-open failed with exit code 3";
  // The same failure gives two texts: a path gets a fixed message, a URL keeps the opener's reason
  // after a prefix.
  EXPECT_EQ(shell->OpenPath(file), "Failed to open path");
  EXPECT_EQ(shell->OpenExternal("https://a.test/", NativePath()),
            "Failed to open: xdg-open failed with exit code 3");
  EXPECT_FALSE(shell->ShowItemInFolder(file));
}

TEST_F(OsShellTest, ShowingAnItemOpensItsFolder) {
  const NativePath inner = temp_.GetPath().Append("inner");
  ASSERT_TRUE(CreateDirectory(inner));
  const NativePath file = inner.Append("f.txt");
  ASSERT_TRUE(WriteFile(file, "x"));
  EXPECT_TRUE(OsShell::Get()->ShowItemInFolder(file));
  // A directory is treated as an item like any other, so its parent is opened.
  EXPECT_TRUE(OsShell::Get()->ShowItemInFolder(inner));
  EXPECT_FALSE(OsShell::Get()->ShowItemInFolder(inner.Append("missing")));
  // Three calls give two launches, since the missing item is refused before the launcher is
  // reached.
  ASSERT_EQ(launcher_.launches.size(), 2u);
  EXPECT_EQ(launcher_.launches[0][1], inner.value());
  EXPECT_EQ(launcher_.launches[1][1], temp_.GetPath().value());
}

TEST_F(OsShellTest, BeepsAreCounted) {
  // The count belongs to the process and may already be above zero, so only the difference is
  // checked.
  const int before = OsShell::Get()->beep_count_for_testing();
  OsShell::Get()->Beep();
  EXPECT_EQ(OsShell::Get()->beep_count_for_testing(), before + 1);
}

// The real launcher with a program of the test's own: each argument arrives
// as it was given (no shell reads it), in the folder asked for.
TEST(SpawningShellLauncherTest, RunsTheProgramWithItsArgumentsAsGiven) {
  ScopedTempDir temp;
  ASSERT_TRUE(temp.CreateUniqueTempDir());
  const NativePath record = temp.GetPath().Append("record");
  const NativePath program = temp.GetPath().Append("recorder");
  // The script first writes its working directory, replacing any old record, then appends each
  // argument in brackets. It ends with the status in EXIT_WITH, or 0 when that is unset.
  ASSERT_TRUE(WriteFile(program,
                        "#!/bin/sh\n"
                        "pwd > \"" +
                            record.value() +
                            "\"\n"
                            "for a in \"$@\"; do printf '[%s]' \"$a\" >> \"" +
                            record.value() +
                            "\"; done\n"
                            "exit \"${EXIT_WITH:-0}\"\n"));
  // The file is started directly as a program, which needs the execute permission.
  ASSERT_EQ(chmod(program.value().c_str(), 0700), 0);

  SpawningShellLauncher launcher;
  // Each argument would change if a shell read it: the first would split, the second expand, the
  // third run a second command and the last match file names.
  EXPECT_EQ(launcher.Run({program.value(), "a b", "$HOME", "x;touch y", "*"},
                         temp.GetPath()),
            "");
  std::string recorded;
  ASSERT_TRUE(ReadFileToString(record, &recorded));
  EXPECT_EQ(recorded, temp.GetPath().value() + "\n[a b][$HOME][x;touch y][*]");
  // The program ran in this folder, so a "touch y" that was carried out would have left its file
  // here.
  EXPECT_FALSE(PathExists(temp.GetPath().Append("y")));

  // This failure comes from the spawn itself, so the text carries the system's reason and not an
  // exit code.
  EXPECT_EQ(
      launcher.Run({temp.GetPath().Append("missing").value()}, NativePath()),
      "Cannot run " + temp.GetPath().Append("missing").value() +
          ": No such file or directory");
  EXPECT_EQ(launcher.Run({}, NativePath()), "Nothing to run");
  // Here the program does start, and its nonzero status is what makes the run fail.
  EXPECT_EQ(launcher.Run({"/bin/false"}, NativePath()),
            "/bin/false failed with exit code 1");
}

}  // namespace
}  // namespace engine

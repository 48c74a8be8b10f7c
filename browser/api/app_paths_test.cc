// Named paths: lookups and overrides by name, and the logs folder.
#include "browser/api/app_paths.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "common/embedder_path_keys.h"
#include "engine/base/base_paths.h"
#include "engine/base/environment.h"
#include "engine/base/file_util.h"
#include "engine/base/path_service.h"
#include "engine/base/scoped_path_override.h"
#include "engine/base/scoped_temp_dir.h"
#include "gtest/gtest.h"

namespace vornelle {
namespace {

// Checks the named paths against a path service and an environment that the tests control.
// Overrides belong to the process and not to a test, so the fixture's destructor removes those
// made through the functions under test, while the user-data folder is set by scoped overrides.
// Tests that depend on the user's folders first redirect the environment into a temporary tree.
// They then compare listings of that tree from before and after the lookups to show that a lookup
// creates nothing.
class AppPathsTest : public ::testing::Test {
 protected:
  ~AppPathsTest() override {
    engine::PathService::RemoveOverrideForTesting(DIR_APP_LOGS);
    engine::PathService::RemoveOverrideForTesting(engine::DIR_APP_DATA);
    engine::PathService::RemoveOverrideForTesting(DIR_RECENT);
  }
};

// Points HOME, XDG_CONFIG_HOME and TMPDIR into a temporary folder and puts
// them back afterwards.
class ScopedUserEnvironment {
 public:
  ScopedUserEnvironment() {
    // Saves the values in the order of kVariables, before any of them is changed; the destructor
    // pairs the two lists by index.
    for (const char* name : kVariables)
      saved_.push_back(engine::ProcessEnvironment::Get(name));
    EXPECT_TRUE(root_.CreateUniqueTempDir());
    home_ = root_.GetPath().Append("home");
    temp_ = root_.GetPath().Append("temp");
    // Makes the home folder too, as the parent of .config.
    EXPECT_TRUE(engine::CreateDirectory(home_.Append(".config")));
    EXPECT_TRUE(engine::CreateDirectory(temp_));
    engine::ProcessEnvironment::Set("HOME", home_.value());
    // With this variable unset the configuration folder falls back to $HOME/.config, which lies
    // inside the temporary tree.
    engine::ProcessEnvironment::Unset("XDG_CONFIG_HOME");
    engine::ProcessEnvironment::Set("TMPDIR", temp_.value());
  }
  ~ScopedUserEnvironment() {
    // Runs before the members are destroyed, so the variables no longer point into the temporary
    // folder when it is removed.
    for (size_t i = 0; i < std::size(kVariables); ++i) {
      if (saved_[i])
        engine::ProcessEnvironment::Set(kVariables[i], *saved_[i]);
      else
        engine::ProcessEnvironment::Unset(kVariables[i]);
    }
  }

  const engine::NativePath& root() const { return root_.GetPath(); }
  const engine::NativePath& home() const { return home_; }
  const engine::NativePath& temp() const { return temp_; }

 private:
  static constexpr const char* kVariables[] = {"HOME", "XDG_CONFIG_HOME",
                                               "TMPDIR"};
  // An empty optional means the variable was not set, which is restored by unsetting it and not by
  // setting an empty string.
  std::vector<std::optional<std::string>> saved_;
  engine::ScopedTempDir root_;
  engine::NativePath home_;
  engine::NativePath temp_;
};

// Lists every path below root. The order of directory iteration is unspecified, so the list is
// sorted to make two listings comparable. Only paths are compared, so a changed file content would
// go unnoticed.
std::vector<std::string> TreeBelow(const engine::NativePath& root) {
  std::vector<std::string> entries;
  for (const auto& entry :
       std::filesystem::recursive_directory_iterator(root.value()))
    entries.push_back(entry.path().string());
  std::sort(entries.begin(), entries.end());
  return entries;
}

TEST_F(AppPathsTest, LookUpTable) {
  // Gives "userData" a known answer that does not depend on the machine running the test.
  engine::ScopedPathOverride user_data(engine::DIR_USER_DATA,
                                       engine::NativePath("/tmp/ud"),
                                       /*is_absolute=*/true, /*create=*/false);
  const struct {
    const char* name;
    bool found;
    const char* path;
  } kCases[] = {
      {"userData", true, "/tmp/ud"},
      // Exact, case-sensitive names.
      {"userdata", false, ""},
      {"UserData", false, ""},
      {"", false, ""},
      {"userData ", false, ""},
      // A key Linux never answers.
      {"recent", false, ""},
      // A key nothing answers here (the runtime's provider is not
      // registered in this test).
      {"crashDumps", false, ""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    std::optional<engine::NativePath> path = LookUpAppPath(c.name);
    ASSERT_EQ(path.has_value(), c.found);
    if (path) {
      EXPECT_EQ(path->value(), c.path);
    }
  }
  // Only the presence of a path is checked, since its value depends on where the test binary lies.
  EXPECT_TRUE(LookUpAppPath("exe").has_value());
  EXPECT_EQ(LookUpPathFailedMessage("music"), "Failed to get 'music' path");
}

TEST_F(AppPathsTest, UserFoldersOnLinux) {
  ScopedUserEnvironment environment;
  const engine::NativePath& home = environment.home();
  // Covers three forms of entry: one below $HOME, which is expanded; an absolute one, taken as it
  // is; and a relative one, which is ignored so that "videos" falls back to the Videos folder in
  // home. Documents and pictures have no entry and get their default folders.
  ASSERT_TRUE(engine::WriteFile(home.Append(".config/user-dirs.dirs"),
                                "XDG_DESKTOP_DIR=\"$HOME/Bureau\"\n"
                                "XDG_MUSIC_DIR=\"/srv/music\"\n"
                                "XDG_VIDEOS_DIR=\"Videos-relative\"\n"));
  const struct {
    const char* name;
    engine::NativePath path;
  } kCases[] = {
      {"home", home},
      {"temp", environment.temp()},
      {"desktop", home.Append("Bureau")},
      {"documents", home.Append("Documents")},
      {"music", engine::NativePath("/srv/music")},
      {"pictures", home.Append("Pictures")},
      {"videos", home.Append("Videos")},
      {"appData", home.Append(".config")},
      {"downloads", home.Append("Downloads")},
  };
  // Taken after the user-dirs file is written, so that the file is in both listings.
  const std::vector<std::string> before = TreeBelow(environment.root());
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    std::optional<engine::NativePath> path = LookUpAppPath(c.name);
    ASSERT_TRUE(path);
    EXPECT_EQ(*path, c.path);
  }
  EXPECT_EQ(TreeBelow(environment.root()), before)
      << "looking a path up created a folder";
}

TEST_F(AppPathsTest, NoLookupOfAFolderThatIsNotCreatedCreatesOne) {
  ScopedUserEnvironment environment;
  // Every name whose folder is not created by its lookup: all but the
  // user-data folder and the folders inside it (userData, logs, crashDumps,
  // diskCache), which the runtime's provider creates.
  const char* const kNames[] = {
      "appData",  "assets", "desktop",     "documents", "downloads",
      "exe",      "exeDir", "home",        "module",    "music",
      "pictures", "recent", "sessionData", "temp",      "videos"};
  const std::vector<std::string> before = TreeBelow(environment.root());
  // The results are ignored because only the effect on the file tree matters here.
  for (const char* name : kNames)
    LookUpAppPath(name);
  EXPECT_EQ(TreeBelow(environment.root()), before);
}

TEST_F(AppPathsTest, OverrideTable) {
  // "nope" appears with a relative and an absolute path: the differing results show that the path
  // is checked before the name.
  const struct {
    const char* name;
    const char* path;
    AppPathOverrideResult result;
  } kCases[] = {
      // Not absolute: refused before the name is looked up.
      {"nope", "relative/dir", AppPathOverrideResult::kNotAbsolute},
      {"appData", "", AppPathOverrideResult::kNotAbsolute},
      {"nope", "/abs", AppPathOverrideResult::kFailed},
      {"recent", "/abs", AppPathOverrideResult::kOverridden},
      {"appData", "/tmp/app-data-override", AppPathOverrideResult::kOverridden},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.path);
    EXPECT_EQ(OverrideAppPath(c.name, engine::NativePath(c.path)), c.result);
  }
  EXPECT_EQ(LookUpAppPath("appData")->value(), "/tmp/app-data-override");
  // Linux has no answer of its own for "recent", so this value can only come from the override.
  EXPECT_EQ(LookUpAppPath("recent")->value(), "/abs");
  // A path holding NUL is refused by the path service and changes nothing.
  EXPECT_EQ(
      OverrideAppPath("appData", engine::NativePath(std::string("/a\0b", 4))),
      AppPathOverrideResult::kFailed);
  // The explicit length of 4 above keeps the NUL and the letter after it in the path; a plain
  // literal would have ended at "/a", which is a valid path.
  EXPECT_EQ(LookUpAppPath("appData")->value(), "/tmp/app-data-override");
}

TEST_F(AppPathsTest, LogsFolder) {
  // Without a user-data folder and without a path nothing changes.
  EXPECT_EQ(SetAppLogsPath(std::nullopt), AppPathOverrideResult::kOverridden);
  // The call reports kOverridden even when it does nothing, so the override itself has to be
  // looked at.
  EXPECT_FALSE(engine::PathService::GetOverrideForTesting(DIR_APP_LOGS));

  // An empty path is still a given path, unlike nullopt: it is refused as not absolute and does
  // not select the default folder.
  EXPECT_EQ(SetAppLogsPath(engine::NativePath("")),
            AppPathOverrideResult::kNotAbsolute);
  EXPECT_EQ(SetAppLogsPath(engine::NativePath("logs")),
            AppPathOverrideResult::kNotAbsolute);
  EXPECT_FALSE(engine::PathService::GetOverrideForTesting(DIR_APP_LOGS));

  EXPECT_EQ(SetAppLogsPath(engine::NativePath("/var/tmp/app-logs")),
            AppPathOverrideResult::kOverridden);
  EXPECT_EQ(LookUpAppPath("logs")->value(), "/var/tmp/app-logs");

  // Set only now, because the first step of the test needs the user-data folder to be missing.
  engine::ScopedPathOverride user_data(engine::DIR_USER_DATA,
                                       engine::NativePath("/tmp/ud"),
                                       /*is_absolute=*/true, /*create=*/false);
  // Replaces the explicit folder set above; an earlier override does not survive a call without a
  // path.
  EXPECT_EQ(SetAppLogsPath(std::nullopt), AppPathOverrideResult::kOverridden);
  EXPECT_EQ(LookUpAppPath("logs")->value(), "/tmp/ud/Logs");
}

}  // namespace
}  // namespace vornelle

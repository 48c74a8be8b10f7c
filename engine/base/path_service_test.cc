// PathService with the engine's provider: keys resolved from the executable
// and the XDG variables, overrides created or not as asked, providers
// consulted newest first, unknown keys refused, and the scoped test hooks.
#include "engine/base/path_service.h"

#include <pwd.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/base/base_paths.h"
#include "engine/base/environment.h"
#include "engine/base/file_util.h"
#include "engine/base/scoped_path_override.h"
#include "engine/base/scoped_path_roots_for_testing.h"
#include "engine/base/scoped_temp_dir.h"
#include "gtest/gtest.h"

namespace engine {
namespace {

// Resolves keys through the static PathService and compares the answers with paths worked out from
// the environment, a table row or an override. Overrides, providers and environment variables are
// shared by the whole process, so the fixture points HOME at a fresh temporary directory before a
// test and undoes the shared state afterwards. TestProvider plays the embedder and is registered
// only by the tests that need it; LaterProvider competes with it for one key to show the order of
// consultation. Lookups mostly go through GetOrEmpty, where an empty path means failure, and
// snapshots of the home directory show that lookups create nothing.
constexpr int kTestKeyStart = 20000;
constexpr int kTestKey = 20001;
constexpr int kDerivedTestKey = 20002;
constexpr int kRelativeAnswerKey = 20003;
constexpr int kUnknownKey = 20009;

// With a null buffer, realpath allocates its result, which the caller must free. A failure gives
// null, mapped to "" because a string_view must not be built from null; the caller then sees an
// empty path.
NativePath ExecutableFromProc() {
  char* resolved = realpath("/proc/self/exe", nullptr);
  NativePath path{std::string_view(resolved ? resolved : "")};
  free(resolved);
  return path;
}

// Looks nested keys up into a local, so *result is written only on the branches that return true.
bool TestProvider(int key, NativePath* result) {
  NativePath base;
  switch (key) {
    case kTestKey:
      *result = NativePath("/test/provider");
      return true;
    case kDerivedTestKey:
      // A provider may look up other keys: no lock is held around it.
      if (!PathService::Get(DIR_APP_DATA, &base)) {
        return false;
      }
      *result = base.Append("derived");
      return true;
    // Returns true with a relative path, so the refusal has to come from PathService::Get and not
    // from the provider.
    case kRelativeAnswerKey:
      *result = NativePath("relative/answer");
      return true;
    case DIR_USER_DATA:
      // Like the embedder's provider: an engine key outside its range.
      if (!PathService::Get(DIR_APP_DATA, &base)) {
        return false;
      }
      *result = base.Append("TestApp");
      return true;
    default:
      return false;
  }
}

// Answers kTestKey (20001) although it is registered for 20010 to 20019. That lets it compete with
// TestProvider without tripping the overlap check.
bool LaterProvider(int key, NativePath* result) {
  if (key != kTestKey) {
    return false;
  }
  *result = NativePath("/later/provider");
  return true;
}

// Saves and restores the variables the engine's provider reads, and keeps
// overrides and test providers from leaking into the next test.
class PathServiceTest : public testing::Test {
 protected:
  // Saves the variables before changing them, and before the first ASSERT: TearDown runs even when
  // SetUp fails, and it indexes saved_ by variable. Unsetting the other three keeps the host's
  // settings out of the expected paths.
  void SetUp() override {
    for (const char* name : kVariables) {
      saved_.push_back(ProcessEnvironment::Get(name));
    }
    ASSERT_TRUE(home_.CreateUniqueTempDir());
    ASSERT_TRUE(ProcessEnvironment::Set("HOME", home_.GetPath().value()));
    ProcessEnvironment::Unset("XDG_CONFIG_HOME");
    ProcessEnvironment::Unset("XDG_DOWNLOAD_DIR");
    ProcessEnvironment::Unset("TMPDIR");
  }

  void TearDown() override {
    for (size_t i = 0; i < std::size(kVariables); ++i) {
      // An empty optional means the variable was not set, which differs from being set to "", so
      // it is unset again here.
      if (saved_[i]) {
        ProcessEnvironment::Set(kVariables[i], *saved_[i]);
      } else {
        ProcessEnvironment::Unset(kVariables[i]);
      }
    }
    PathService::RemoveProviderForTesting(&TestProvider);
    PathService::RemoveProviderForTesting(&LaterProvider);
    // Names the keys that tests override directly, and more. A test that overrides a key not
    // listed here must drop that override itself, or it stays in force for later tests in the same
    // process.
    for (int key :
         std::initializer_list<int>{DIR_EXE, DIR_APP_DATA, DIR_USER_DATA,
                                    DIR_LOGS, DIR_DEFAULT_DOWNLOADS, DIR_HOME,
                                    DIR_TEMP, DIR_USER_DESKTOP, kTestKey}) {
      PathService::RemoveOverrideForTesting(key);
    }
  }

  // Only absolute answers count as success, so an empty path can only mean that the lookup failed.
  static NativePath GetOrEmpty(int key) {
    NativePath path;
    return PathService::Get(key, &path) ? path : NativePath();
  }

  // The order matters: saved_[i] holds the old value of kVariables[i].
  static constexpr const char* kVariables[] = {"HOME", "XDG_CONFIG_HOME",
                                               "XDG_DOWNLOAD_DIR", "TMPDIR"};
  std::vector<std::optional<std::string>> saved_;
  // Being a member, it outlives TearDown, so HOME is restored before this object is destroyed.
  ScopedTempDir home_;
};

TEST_F(PathServiceTest, ExecutableKeys) {
  const NativePath exe = ExecutableFromProc();
  ASSERT_FALSE(exe.empty());
  // The expected path is read from /proc independently of the service. The assets directory is
  // expected to be the executable's own folder.
  EXPECT_EQ(GetOrEmpty(FILE_CHILD_EXE), exe);
  EXPECT_EQ(GetOrEmpty(DIR_EXE), exe.DirName());
  EXPECT_EQ(GetOrEmpty(DIR_ASSETS), exe.DirName());
  EXPECT_TRUE(DirectoryExists(GetOrEmpty(DIR_EXE)));
}

TEST_F(PathServiceTest, PerUserRootsFromTheEnvironment) {
  const NativePath home = home_.GetPath();
  struct Case {
    const char* name;
    std::optional<std::string> config_home;
    std::optional<std::string> download_dir;
    NativePath app_data;
    NativePath downloads;
  } const cases[] = {
      {"defaults", std::nullopt, std::nullopt, home.Append(".config"),
       home.Append("Downloads")},
      {"absolute variables", "/xdg/config/", "/xdg/dl",
       NativePath("/xdg/config"), NativePath("/xdg/dl")},
      {"empty variables are ignored", "", "", home.Append(".config"),
       home.Append("Downloads")},
      {"relative variables are ignored", "rel/config", "rel/dl",
       home.Append(".config"), home.Append("Downloads")},
  };
  // Each row sets or unsets both variables, because a value from the previous row would otherwise
  // still be in force. In the second row "/xdg/config/" must come back as "/xdg/config", without
  // its trailing slash.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.config_home) {
      ProcessEnvironment::Set("XDG_CONFIG_HOME", *c.config_home);
    } else {
      ProcessEnvironment::Unset("XDG_CONFIG_HOME");
    }
    if (c.download_dir) {
      ProcessEnvironment::Set("XDG_DOWNLOAD_DIR", *c.download_dir);
    } else {
      ProcessEnvironment::Unset("XDG_DOWNLOAD_DIR");
    }
    EXPECT_EQ(GetOrEmpty(DIR_APP_DATA), c.app_data);
    EXPECT_EQ(GetOrEmpty(DIR_DEFAULT_DOWNLOADS), c.downloads);
  }
  // Looking up creates nothing.
  EXPECT_FALSE(PathExists(home.Append(".config")));
  EXPECT_FALSE(PathExists(home.Append("Downloads")));
}

// Every folder and file below `root`, sorted.
std::vector<std::string> TreeBelow(const NativePath& root) {
  std::vector<std::string> entries;
  for (const auto& entry :
       std::filesystem::recursive_directory_iterator(root.value())) {
    entries.push_back(entry.path().string());
  }
  // Directory iteration has no specified order, so two snapshots of the same tree compare equal
  // only once sorted.
  std::sort(entries.begin(), entries.end());
  return entries;
}

TEST_F(PathServiceTest, UserFoldersFromTheUserDirsFile) {
  const NativePath home = home_.GetPath();
  const NativePath config_home = home.Append("xdg-config");
  ASSERT_TRUE(CreateDirectory(config_home));
  const NativePath default_file = home.Append(".config/user-dirs.dirs");
  const NativePath config_home_file = config_home.Append("user-dirs.dirs");
  // Each line tries one form of value. A leading $HOME is expanded, an absolute path is taken as
  // it stands, and escaped quotes lose their backslashes, giving My "Music" below home. The
  // unquoted pictures value and the relative videos value are rejected, so those two keys keep
  // their defaults while the other lines still count.
  constexpr char kMixed[] =
      "# comment\n"
      "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n"
      "XDG_DOCUMENTS_DIR=\"/srv/docs\"\n"
      "XDG_MUSIC_DIR=\"$HOME/My \\\"Music\\\"\"\n"
      "XDG_PICTURES_DIR=Pictures-unquoted\n"
      "XDG_VIDEOS_DIR=\"relative/videos\"\n";
  struct Case {
    const char* name;
    std::optional<std::string> config_home;  // XDG_CONFIG_HOME
    // Null when the row writes no file.
    const NativePath* file;                  // where the file is written
    // With a null file, the contents "dir" are a marker: the loop then creates a directory at the
    // default file's place.
    std::string contents;
    // desktop, documents, music, pictures, videos; relative to home unless
    // absolute.
    std::vector<std::string> expected;
  } const cases[] = {
      {"file missing: defaults",
       std::nullopt,
       nullptr,
       "",
       {"Desktop", "Documents", "Music", "Pictures", "Videos"}},
      {"home's config folder",
       std::nullopt,
       &default_file,
       kMixed,
       {"Schreibtisch", "/srv/docs", "My \"Music\"", "Pictures", "Videos"}},
      {"XDG_CONFIG_HOME's file",
       config_home.value(),
       &config_home_file,
       kMixed,
       {"Schreibtisch", "/srv/docs", "My \"Music\"", "Pictures", "Videos"}},
      {"XDG_CONFIG_HOME without the file: defaults, home's file unread",
       config_home.value(),
       &default_file,
       kMixed,
       {"Desktop", "Documents", "Music", "Pictures", "Videos"}},
      {"relative XDG_CONFIG_HOME is ignored",
       "xdg-config",
       &default_file,
       kMixed,
       {"Schreibtisch", "/srv/docs", "My \"Music\"", "Pictures", "Videos"}},
      {"malformed lines only",
       std::nullopt,
       &default_file,
       "XDG_DESKTOP_DIR=\"$HOME/unterminated\n"
       "XDG_DOCUMENTS_DIR=\"$(rm -rf /)\"\n"
       "XDG_MUSIC_DIR=\"$OTHER/m\"\n"
       "XDG_PICTURES_DIR = \"/p\"\n"
       "\x01\xff garbage\n",
       {"Desktop", "Documents", "Music", "Pictures", "Videos"}},
      {"a folder where the file should be",
       std::nullopt,
       nullptr,
       "dir",
       {"Desktop", "Documents", "Music", "Pictures", "Videos"}},
  };
  // Same order as the expected column: keys[i] is checked against expected[i].
  const int keys[] = {DIR_USER_DESKTOP, DIR_USER_DOCUMENTS, DIR_USER_MUSIC,
                      DIR_USER_PICTURES, DIR_USER_VIDEOS};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Removes what the previous row wrote in either place, then recreates .config so that the
    // default file can be written. The results of the deletions are ignored because there may be
    // nothing to delete.
    DeletePathRecursively(home.Append(".config"));
    DeleteFile(config_home_file);
    ASSERT_TRUE(CreateDirectory(home.Append(".config")));
    if (c.file) {
      ASSERT_TRUE(WriteFile(*c.file, c.contents));
    } else if (c.contents == "dir") {
      ASSERT_TRUE(CreateDirectory(default_file));
    }
    if (c.config_home) {
      ProcessEnvironment::Set("XDG_CONFIG_HOME", *c.config_home);
    } else {
      ProcessEnvironment::Unset("XDG_CONFIG_HOME");
    }
    // Taken after the row's own files are in place, so a later difference can only come from the
    // lookups.
    const std::vector<std::string> before = TreeBelow(home);
    for (size_t i = 0; i < std::size(keys); ++i) {
      // An entry such as "/srv/docs" is compared as it stands, while "Desktop" becomes a path
      // below home. Entries must not be empty, since the first character is read.
      const NativePath expected = c.expected[i][0] == '/'
                                      ? NativePath(c.expected[i])
                                      : home.Append(c.expected[i]);
      EXPECT_EQ(GetOrEmpty(keys[i]), expected) << keys[i];
    }
    EXPECT_EQ(TreeBelow(home), before) << "a lookup created something";
  }
}

TEST_F(PathServiceTest, HomeAndTemp) {
  const NativePath home = home_.GetPath();
  EXPECT_EQ(GetOrEmpty(DIR_HOME), home);
  // Trailing slashes in HOME must not show in the answer.
  ProcessEnvironment::Set("HOME", home.value() + "//");
  EXPECT_EQ(GetOrEmpty(DIR_HOME), home);

  // An existing path that is not a directory, for the row where TMPDIR names a file.
  const NativePath file = home.Append("a-file");
  ASSERT_TRUE(WriteFile(file, "x"));
  struct Case {
    const char* name;
    std::optional<std::string> tmpdir;
    NativePath expected;
  } const cases[] = {
      {"an absolute directory", home.value(), home},
      {"with a trailing slash", home.value() + "/", home},
      {"missing", std::nullopt, NativePath("/tmp")},
      {"empty", "", NativePath("/tmp")},
      {"relative", "tmp", NativePath("/tmp")},
      {"a file", file.value(), NativePath("/tmp")},
      {"a folder that does not exist", home.Append("absent").value(),
       NativePath("/tmp")},
  };
  // TMPDIR counts only when it is absolute and names an existing directory; the other rows fall
  // back to /tmp.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.tmpdir) {
      ProcessEnvironment::Set("TMPDIR", *c.tmpdir);
    } else {
      ProcessEnvironment::Unset("TMPDIR");
    }
    EXPECT_EQ(GetOrEmpty(DIR_TEMP), c.expected);
  }
  EXPECT_FALSE(PathExists(home.Append("absent")));
}

TEST_F(PathServiceTest, NoEngineLookupCreatesAFolder) {
  const NativePath home = home_.GetPath();
  // Both variables name absent folders below home, so a lookup that created either one would
  // change the snapshot.
  ProcessEnvironment::Set("TMPDIR", home.Append("tmp-absent").value());
  ProcessEnvironment::Set("XDG_DOWNLOAD_DIR", home.Append("dl").value());
  const std::vector<std::string> before = TreeBelow(home);
  for (int key :
       {int{DIR_EXE}, int{DIR_HOME}, int{DIR_TEMP}, int{DIR_ASSETS},
        int{DIR_APP_DATA}, int{DIR_USER_DESKTOP}, int{DIR_USER_DOCUMENTS},
        int{DIR_USER_MUSIC}, int{DIR_USER_PICTURES}, int{DIR_USER_VIDEOS},
        int{DIR_LOGS}, int{DIR_USER_DATA}, int{DIR_DEFAULT_DOWNLOADS},
        int{FILE_CHILD_EXE}}) {
    NativePath unused;
    // The result is ignored because some keys, such as DIR_USER_DATA, have no answer without
    // TestProvider; only side effects on disk matter here.
    PathService::Get(key, &unused);
  }
  EXPECT_EQ(TreeBelow(home), before);
}

TEST_F(PathServiceTest, HomeFallsBackToThePasswordEntry) {
  // The account may lack a password entry (containers with a bare uid):
  // then there is no home, and the keys built on it fail.
  const passwd* entry = getpwuid(getuid());
  // A relative or missing directory in the entry counts as no home, and the expected path is then
  // empty, which is what GetOrEmpty gives for a failed lookup.
  const bool has_home = entry && entry->pw_dir && entry->pw_dir[0] == '/';
  const NativePath expected =
      has_home ? NativePath(std::string_view(entry->pw_dir)).Append(".config")
               : NativePath();
  // An empty or relative HOME must be treated like an unset one, which is checked after the loop.
  for (const char* home : {"", "relative/home"}) {
    SCOPED_TRACE(home);
    ProcessEnvironment::Set("HOME", home);
    EXPECT_EQ(GetOrEmpty(DIR_APP_DATA), expected);
  }
  ProcessEnvironment::Unset("HOME");
  EXPECT_EQ(GetOrEmpty(DIR_APP_DATA), expected);
}

TEST_F(PathServiceTest, UnknownKeysFailAndLeaveTheResultAlone) {
  NativePath result("/untouched");
  // PATH_END is one past the engine's half-open range. DIR_USER_DATA fails because no
  // embedder-like provider is registered here, and DIR_LOGS fails with it because it is built on
  // that key.
  for (int key : std::initializer_list<int>{kUnknownKey, -1, 0, PATH_END,
                                            DIR_USER_DATA, DIR_LOGS}) {
    EXPECT_FALSE(PathService::Get(key, &result)) << key;
    EXPECT_EQ(result, NativePath("/untouched")) << key;
  }
}

TEST_F(PathServiceTest, OverridesCreateOrNotAsAsked) {
  const NativePath base = home_.GetPath();
  struct Case {
    const char* name;
    // Rows that should succeed use absolute paths, so the answer can be compared with this value
    // directly. The NUL row passes an explicit length of 4 ('/', 'a', NUL, 'b'), without which the
    // string would end at "/a".
    NativePath path;
    bool is_absolute;
    bool create;
    bool ok;
    bool exists_after;
  } const cases[] = {
      {"create", base.Append("made/deep"), true, true, true, true},
      {"no create", base.Append("not/made"), true, false, true, false},
      {"relative refused when absolute promised", NativePath("rel"), true, true,
       false, false},
      {"empty", NativePath(), false, true, false, false},
      {"nul", NativePath(base.value() + std::string("/a\0b", 4)), true, true,
       false, false},
      {"cannot create under a file", base.Append("file/sub"), true, true, false,
       false},
  };
  // Must exist before the loop: a regular file at "file" is what makes creating "file/sub" fail.
  ASSERT_TRUE(WriteFile(base.Append("file"), "x"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Gives each row a known earlier answer, so a refused override can be told from one that
    // cleared or replaced it. With create false, "/before" need not exist.
    ASSERT_TRUE(PathService::OverrideAndCreateIfNeeded(
        kTestKey, NativePath("/before"), true, false));
    EXPECT_EQ(PathService::OverrideAndCreateIfNeeded(kTestKey, c.path,
                                                     c.is_absolute, c.create),
              c.ok);
    EXPECT_EQ(GetOrEmpty(kTestKey), c.ok ? c.path : NativePath("/before"))
        << "a failed override keeps the old answer";
    // The empty path names nothing on disk, so that row has no existence to check.
    if (!c.path.empty()) {
      EXPECT_EQ(DirectoryExists(c.path), c.exists_after);
    }
  }
}

TEST_F(PathServiceTest, RelativeOverrideIsTakenAgainstTheCurrentDirectory) {
  NativePath cwd;
  // Saved because chdir changes the directory of the whole process.
  ASSERT_TRUE(GetCurrentDirectory(&cwd));
  ASSERT_EQ(chdir(home_.GetPath().value().c_str()), 0);
  // The outcome and the answer are kept in locals, and asserted only after changing back. An
  // ASSERT here would return early and leave later tests running inside this test's temporary
  // directory.
  const bool ok = PathService::Override(kTestKey, NativePath("user/data"));
  const NativePath answer = GetOrEmpty(kTestKey);
  ASSERT_EQ(chdir(cwd.value().c_str()), 0);
  ASSERT_TRUE(ok);
  EXPECT_EQ(answer, home_.GetPath().Append("user/data"));
  EXPECT_TRUE(DirectoryExists(answer)) << "Override creates";
}

TEST_F(PathServiceTest, OverridesBeatProvidersAndFlowIntoDerivedKeys) {
  // The range is half-open, so this claims 20000 to 20009.
  PathService::RegisterProvider(&TestProvider, kTestKeyStart,
                                kTestKeyStart + 10);
  EXPECT_EQ(GetOrEmpty(kTestKey), NativePath("/test/provider"));
  // DIR_USER_DATA lies outside the range registered above, yet TestProvider is still asked and
  // answers it.
  EXPECT_EQ(GetOrEmpty(DIR_USER_DATA),
            home_.GetPath().Append(".config/TestApp"));
  // The engine's logs key follows whoever answers the user-data key.
  EXPECT_EQ(GetOrEmpty(DIR_LOGS), GetOrEmpty(DIR_USER_DATA));

  // Overrides the base that other answers are built on. The logs lookup leads to DIR_USER_DATA,
  // TestProvider asks for DIR_APP_DATA, gets /elsewhere, and appends TestApp.
  ASSERT_TRUE(PathService::OverrideAndCreateIfNeeded(
      DIR_APP_DATA, NativePath("/elsewhere"), true, false));
  EXPECT_EQ(GetOrEmpty(kDerivedTestKey), NativePath("/elsewhere/derived"));
  EXPECT_EQ(GetOrEmpty(DIR_LOGS), NativePath("/elsewhere/TestApp"));

  ASSERT_TRUE(PathService::OverrideAndCreateIfNeeded(
      kTestKey, NativePath("/overridden"), true, false));
  EXPECT_EQ(GetOrEmpty(kTestKey), NativePath("/overridden"));
  // Dropping the override brings the provider's answer back: an override hides the provider and
  // does not replace it.
  EXPECT_TRUE(PathService::RemoveOverrideForTesting(kTestKey));
  EXPECT_EQ(GetOrEmpty(kTestKey), NativePath("/test/provider"));

  // Only absolute answers count.
  EXPECT_TRUE(GetOrEmpty(kRelativeAnswerKey).empty());
}

TEST_F(PathServiceTest, NewestProviderFirstAndRegistrationIsIdempotent) {
  PathService::RegisterProvider(&TestProvider, kTestKeyStart,
                                kTestKeyStart + 10);
  // Repeats the same provider and range, which must not be taken for an overlap.
  PathService::RegisterProvider(&TestProvider, kTestKeyStart,
                                kTestKeyStart + 10);
  PathService::RegisterProvider(&BasePathProvider, PATH_START, PATH_END);
  // Starts at 20010, exactly where TestProvider's half-open range ends, so the two do not overlap.
  // As the newest provider it is asked first and wins kTestKey.
  PathService::RegisterProvider(&LaterProvider, kTestKeyStart + 10,
                                kTestKeyStart + 20);
  EXPECT_EQ(GetOrEmpty(kTestKey), NativePath("/later/provider"));
  PathService::RemoveProviderForTesting(&LaterProvider);
  EXPECT_EQ(GetOrEmpty(kTestKey), NativePath("/test/provider"));
  PathService::RemoveProviderForTesting(&TestProvider);
  // TestProvider was registered twice but removed once, and its key must now have no answer.
  EXPECT_TRUE(GetOrEmpty(kTestKey).empty());
  // The engine's provider cannot be removed.
  PathService::RemoveProviderForTesting(&BasePathProvider);
  EXPECT_FALSE(GetOrEmpty(DIR_EXE).empty());
}

TEST_F(PathServiceTest, OverlappingRangesAreAProgrammingError) {
  PathService::RegisterProvider(&TestProvider, kTestKeyStart,
                                kTestKeyStart + 10);
  // 20005 to 20014 shares 20005 to 20009 with TestProvider. EXPECT_DEATH runs the call in a child
  // process, so this process's list of providers stays as it was.
  EXPECT_DEATH(PathService::RegisterProvider(&LaterProvider, kTestKeyStart + 5,
                                             kTestKeyStart + 15),
               "overlap");
  // Start and end are equal, so the half-open range holds no key.
  EXPECT_DEATH(PathService::RegisterProvider(&LaterProvider, 7, 7),
               "empty key range");
}

TEST_F(PathServiceTest, ConcurrentLookupsAndOverrides) {
  PathService::RegisterProvider(&TestProvider, kTestKeyStart,
                                kTestKeyStart + 10);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // Threads 1 and 3 override the key while 0 and 2 only look up. The value seen depends on
    // timing, either /test/provider or some /t/ path, so the checks ask only for success and an
    // absolute path. A failed ASSERT leaves just this lambda, and the joins below still run.
    threads.emplace_back([t] {
      for (int i = 0; i < 200; ++i) {
        NativePath path;
        if (t % 2) {
          ASSERT_TRUE(PathService::OverrideAndCreateIfNeeded(
              kTestKey, NativePath("/t/" + std::to_string(i)), true, false));
        }
        ASSERT_TRUE(PathService::Get(kTestKey, &path));
        ASSERT_TRUE(path.IsAbsolute());
        // TestProvider calls Get again from inside this lookup, so a plain mutex held around
        // providers would deadlock here.
        ASSERT_TRUE(PathService::Get(kDerivedTestKey, &path));
        ASSERT_TRUE(PathService::Get(DIR_EXE, &path));
      }
    });
  }
  // A std::thread destroyed while still joinable terminates the process.
  for (std::thread& thread : threads) {
    thread.join();
  }
}

TEST_F(PathServiceTest, ScopedPathOverrideRestoresWhatWasThere) {
  const NativePath before = GetOrEmpty(DIR_EXE);
  NativePath temporary;
  {
    // Given no path, the object supplies a temporary directory of its own and removes it when the
    // scope ends.
    ScopedPathOverride outer(DIR_EXE);
    temporary = outer.path();
    EXPECT_TRUE(DirectoryExists(temporary));
    EXPECT_EQ(GetOrEmpty(DIR_EXE), temporary);
    {
      // Nested on the same key: its destructor must put back the outer override, not merely drop
      // its own.
      ScopedPathOverride inner(DIR_EXE, NativePath("/inner"), true, false);
      EXPECT_EQ(GetOrEmpty(DIR_EXE), NativePath("/inner"));
    }
    EXPECT_EQ(GetOrEmpty(DIR_EXE), temporary) << "outer override restored";
  }
  // No override existed before the outer scope, so nothing may remain after it.
  EXPECT_EQ(GetOrEmpty(DIR_EXE), before) << "provider answers again";
  EXPECT_FALSE(PathExists(temporary)) << "temporary directory removed";
}

TEST_F(PathServiceTest, ScopedPathRootsKeepTestsOutOfTheRealHome) {
  // DIR_LOGS depends on DIR_USER_DATA, which only TestProvider answers here; without it the logs
  // check below would compare against an empty path.
  PathService::RegisterProvider(&TestProvider, kTestKeyStart,
                                kTestKeyStart + 10);
  const NativePath app_data_before = GetOrEmpty(DIR_APP_DATA);
  NativePath root;
  {
    ScopedPathRootsForTesting roots;
    root = roots.root();
    EXPECT_EQ(GetOrEmpty(DIR_APP_DATA), root.Append("config"));
    EXPECT_EQ(GetOrEmpty(DIR_DEFAULT_DOWNLOADS), root.Append("Downloads"));
    EXPECT_TRUE(DirectoryExists(root.Append("config")));
    EXPECT_TRUE(DirectoryExists(root.Append("Downloads")));
    // The logs path goes through the redirected DIR_APP_DATA, giving config/TestApp below the
    // root.
    EXPECT_TRUE(root.IsParent(GetOrEmpty(DIR_LOGS)));
  }
  EXPECT_EQ(GetOrEmpty(DIR_APP_DATA), app_data_before);
  EXPECT_FALSE(PathExists(root));

  // Declared before roots, so it is destroyed after it: the overrides go while the directory still
  // exists.
  ScopedTempDir chosen;
  ASSERT_TRUE(chosen.CreateUniqueTempDir());
  ScopedPathRootsForTesting roots(chosen.GetPath());
  EXPECT_EQ(GetOrEmpty(DIR_APP_DATA), chosen.GetPath().Append("config"));
}

}  // namespace
}  // namespace engine

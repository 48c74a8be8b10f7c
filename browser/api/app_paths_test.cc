// Named paths: lookups and overrides by name, and the logs folder.
#include "browser/api/app_paths.h"

#include "common/embedder_path_keys.h"
#include "engine/base/base_paths.h"
#include "engine/base/path_service.h"
#include "engine/base/scoped_path_override.h"
#include "gtest/gtest.h"

namespace vornelle {
namespace {

class AppPathsTest : public ::testing::Test {
 protected:
  ~AppPathsTest() override {
    engine::PathService::RemoveOverrideForTesting(DIR_APP_LOGS);
    engine::PathService::RemoveOverrideForTesting(engine::DIR_APP_DATA);
  }
};

TEST_F(AppPathsTest, LookUpTable) {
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
      // Names this platform has no key for.
      {"desktop", false, ""},
      {"temp", false, ""},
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
  EXPECT_TRUE(LookUpAppPath("exe").has_value());
  EXPECT_EQ(LookUpPathFailedMessage("music"), "Failed to get 'music' path");
}

TEST_F(AppPathsTest, OverrideTable) {
  const struct {
    const char* name;
    const char* path;
    AppPathOverrideResult result;
  } kCases[] = {
      // Not absolute: refused before the name is looked up.
      {"nope", "relative/dir", AppPathOverrideResult::kNotAbsolute},
      {"appData", "", AppPathOverrideResult::kNotAbsolute},
      {"nope", "/abs", AppPathOverrideResult::kFailed},
      {"desktop", "/abs", AppPathOverrideResult::kFailed},
      {"appData", "/tmp/app-data-override", AppPathOverrideResult::kOverridden},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.path);
    EXPECT_EQ(OverrideAppPath(c.name, engine::NativePath(c.path)), c.result);
  }
  EXPECT_EQ(LookUpAppPath("appData")->value(), "/tmp/app-data-override");
  // A path holding NUL is refused by the path service and changes nothing.
  EXPECT_EQ(
      OverrideAppPath("appData", engine::NativePath(std::string("/a\0b", 4))),
      AppPathOverrideResult::kFailed);
  EXPECT_EQ(LookUpAppPath("appData")->value(), "/tmp/app-data-override");
}

TEST_F(AppPathsTest, LogsFolder) {
  // Without a user-data folder and without a path nothing changes.
  EXPECT_EQ(SetAppLogsPath(std::nullopt), AppPathOverrideResult::kOverridden);
  EXPECT_FALSE(engine::PathService::GetOverrideForTesting(DIR_APP_LOGS));

  EXPECT_EQ(SetAppLogsPath(engine::NativePath("")),
            AppPathOverrideResult::kNotAbsolute);
  EXPECT_EQ(SetAppLogsPath(engine::NativePath("logs")),
            AppPathOverrideResult::kNotAbsolute);
  EXPECT_FALSE(engine::PathService::GetOverrideForTesting(DIR_APP_LOGS));

  EXPECT_EQ(SetAppLogsPath(engine::NativePath("/var/tmp/app-logs")),
            AppPathOverrideResult::kOverridden);
  EXPECT_EQ(LookUpAppPath("logs")->value(), "/var/tmp/app-logs");

  engine::ScopedPathOverride user_data(engine::DIR_USER_DATA,
                                       engine::NativePath("/tmp/ud"),
                                       /*is_absolute=*/true, /*create=*/false);
  EXPECT_EQ(SetAppLogsPath(std::nullopt), AppPathOverrideResult::kOverridden);
  EXPECT_EQ(LookUpAppPath("logs")->value(), "/tmp/ud/Logs");
}

}  // namespace
}  // namespace vornelle

// The runtime's path keys and the engine keys its provider answers.
#include "app/embedder_paths.h"

#include "common/api/application_identity.h"
#include "engine/base/base_paths.h"
#include "engine/base/file_util.h"
#include "engine/base/path_service.h"
#include "engine/base/scoped_path_override.h"
#include "engine/base/scoped_path_roots_for_testing.h"
#include "engine/base/scoped_temp_dir.h"
#include "gtest/gtest.h"

namespace vornelle {
namespace {

// Exercises the path provider through the engine's path service, as callers reach it, and checks
// both the paths and which lookups touch the disk. The fixture registers the provider before each
// test and removes it afterwards, inside the lifetime of roots_, which is built before SetUp and
// destroyed after TearDown. Lookups meant to succeed go through Get(); those meant to fail ask the
// service directly.
class EmbedderPathsTest : public testing::Test {
 protected:
  void SetUp() override { RegisterEmbedderPathProvider(); }
  void TearDown() override {
    engine::PathService::RemoveProviderForTesting(EmbedderPathProvider);
  }

  engine::NativePath Get(int key) {
    engine::NativePath path;
    // Not fatal: a failed lookup is reported with its key and the test goes on with whatever
    // `path` holds.
    EXPECT_TRUE(engine::PathService::Get(key, &path)) << key;
    return path;
  }

  engine::ScopedPathRootsForTesting roots_;
};

TEST_F(EmbedderPathsTest, KeysAndTheDirectoriesTheyCreate) {
  const engine::NativePath app_data = Get(engine::DIR_APP_DATA);
  const engine::NativePath user_data = app_data.Append(GetApplicationName());
  EXPECT_EQ(Get(engine::DIR_USER_DATA), user_data);
  EXPECT_EQ(Get(DIR_APP_USER_DATA), user_data);
  EXPECT_EQ(Get(DIR_SESSION_DATA), user_data);
  EXPECT_EQ(Get(DIR_APP_LOGS), user_data.Append("Logs"));
  EXPECT_EQ(Get(DIR_CRASH_DUMPS), user_data.Append("Crashlog"));
  EXPECT_EQ(Get(kEngineDiskCacheKey), user_data.Append("Cache Memory"));
  // The braces turn the enumerators into int, because a braced list in a range-for needs one
  // element type.
  for (int key : {int{DIR_APP_LOGS}, int{DIR_CRASH_DUMPS}, kEngineDiskCacheKey,
                  int{engine::DIR_USER_DATA}}) {
    EXPECT_TRUE(engine::DirectoryExists(Get(key))) << key;
  }
  engine::NativePath unused;
  // DIR_RECENT reaches the provider and falls to its default branch; PATH_END is the exclusive
  // bound of the registered range.
  EXPECT_FALSE(engine::PathService::Get(DIR_RECENT, &unused));
  EXPECT_FALSE(engine::PathService::Get(PATH_END, &unused));
}

TEST_F(EmbedderPathsTest, SessionDataLookupCreatesNothing) {
  // Built from DIR_APP_DATA by hand, since looking up DIR_USER_DATA would create the very folder
  // that must be missing.
  const engine::NativePath user_data =
      Get(engine::DIR_APP_DATA).Append(GetApplicationName());
  ASSERT_FALSE(engine::PathExists(user_data));
  EXPECT_EQ(Get(DIR_SESSION_DATA), user_data);
  EXPECT_FALSE(engine::PathExists(user_data))
      << "the session-data lookup created the user-data folder";
  // The folders built on it still are created by their own lookups.
  EXPECT_TRUE(engine::DirectoryExists(Get(kEngineDiskCacheKey)));
  // Creating "Cache Memory" had to create its missing parent as well, because the session-data
  // lookup beneath it left the folder out.
  EXPECT_TRUE(engine::DirectoryExists(user_data));
}

TEST_F(EmbedderPathsTest, KeysFollowAnOverriddenUserDataDirectory) {
  engine::ScopedTempDir temp;
  ASSERT_TRUE(temp.CreateUniqueTempDir());
  const engine::NativePath user_data = temp.GetPath().Append("profile");
  engine::ScopedPathOverride user_data_override(engine::DIR_USER_DATA,
                                                user_data);
  // Session data, crash dumps and disk cache all resolve through DIR_USER_DATA, so they move with
  // it; DIR_APP_USER_DATA is built on DIR_APP_DATA and does not.
  EXPECT_EQ(Get(DIR_SESSION_DATA), user_data);
  EXPECT_EQ(Get(DIR_CRASH_DUMPS), user_data.Append("Crashlog"));
  EXPECT_EQ(Get(kEngineDiskCacheKey), user_data.Append("Cache Memory"));
  // The default stays where it was.
  EXPECT_EQ(Get(DIR_APP_USER_DATA),
            Get(engine::DIR_APP_DATA).Append(GetApplicationName()));
}

TEST_F(EmbedderPathsTest, FailsWhenADirectoryCannotBeCreated) {
  engine::ScopedTempDir temp;
  ASSERT_TRUE(temp.CreateUniqueTempDir());
  // A file where the user-data directory's children would go.
  const engine::NativePath file = temp.GetPath().Append("file");
  ASSERT_TRUE(engine::WriteFile(file, "x"));
  // The override must accept the path as it is; a regular file stands there, so no directory could
  // be made.
  engine::ScopedPathOverride user_data_override(engine::DIR_USER_DATA, file,
                                                /*is_absolute=*/true,
                                                /*create=*/false);
  engine::NativePath unused;
  EXPECT_FALSE(engine::PathService::Get(DIR_CRASH_DUMPS, &unused));
  EXPECT_FALSE(engine::PathService::Get(DIR_APP_LOGS, &unused));
  // The session-data step still succeeds, as it creates nothing; the failure comes from creating
  // "Cache Memory" below a file.
  EXPECT_FALSE(engine::PathService::Get(kEngineDiskCacheKey, &unused));
}

}  // namespace
}  // namespace vornelle

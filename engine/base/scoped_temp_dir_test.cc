// ScopedTempDir: the directory and its contents go with the object, unless
// taken.
#include "engine/base/scoped_temp_dir.h"

#include "engine/base/file_util.h"
#include "gtest/gtest.h"

namespace engine {
namespace {

// Exercises directory ownership on the real file system. One test follows a single object from
// empty to destroyed, the next passes ownership through a chain of calls whose order matters, and
// a death test covers the accessor on an empty object.
TEST(ScopedTempDirTest, DeletesItsTreeWhenDestroyed) {
  NativePath path;
  {
    ScopedTempDir dir;
    EXPECT_FALSE(dir.IsValid());
    ASSERT_TRUE(dir.CreateUniqueTempDir());
    EXPECT_FALSE(dir.CreateUniqueTempDir()) << "already owns one";
    // Copied, since the object is gone by the time the path is checked.
    path = dir.GetPath();
    EXPECT_TRUE(path.IsAbsolute());
    ASSERT_TRUE(CreateDirectory(path.Append("a/b")));
    ASSERT_TRUE(WriteFile(path.Append("a/b/file"), "x"));
  }
  EXPECT_FALSE(PathExists(path));
}

TEST(ScopedTempDirTest, UnderPathSetTakeDeleteAndMove) {
  ScopedTempDir base;
  ASSERT_TRUE(base.CreateUniqueTempDir());

  ScopedTempDir under;
  ASSERT_TRUE(under.CreateUniqueTempDirUnderPath(base.GetPath()));
  EXPECT_EQ(under.GetPath().DirName(), base.GetPath());
  EXPECT_TRUE(under.Delete());
  EXPECT_FALSE(under.IsValid());

  // Two missing levels, so Set() has to create the parent as well. It reuses the object that
  // Delete() has just emptied.
  const NativePath chosen = base.GetPath().Append("chosen/deeper");
  ASSERT_TRUE(under.Set(chosen));
  EXPECT_TRUE(DirectoryExists(chosen));

  ScopedTempDir moved(std::move(under));
  EXPECT_FALSE(under.IsValid());  // NOLINT(bugprone-use-after-move)
  EXPECT_EQ(moved.GetPath(), chosen);

  // The kept directory lies inside base, whose destructor removes it at the end.
  const NativePath kept = moved.Take();
  EXPECT_FALSE(moved.IsValid());
  EXPECT_TRUE(DirectoryExists(kept)) << "Take() must not delete";

  ScopedTempDir missing_base;
  EXPECT_FALSE(missing_base.CreateUniqueTempDirUnderPath(
      base.GetPath().Append("missing")));
}

TEST(ScopedTempDirDeathTest, GetPathWithoutADirectoryIsAProgrammingError) {
  ScopedTempDir dir;
  EXPECT_DEATH((void)dir.GetPath(), "no temporary directory");
}

}  // namespace
}  // namespace engine

// File: how each open disposition treats existing and missing files, and
// positioned reads and writes including their failures.
#include "engine/base/file.h"

#include <cerrno>
#include <string>

#include "engine/base/file_util.h"
#include "engine/base/scoped_temp_dir.h"
#include "gtest/gtest.h"

namespace engine {
namespace {

// Runs File against real files, in a temporary directory that the fixture creates before each
// test. PathFor names a file inside that directory, and Contents reads one back by path through
// ReadFileToString. Checks made with Contents therefore see what reached the file system, not what
// the File under test believes, and they often run while that File is still open. The error-text
// test at the end needs no files and does without the fixture.
class FileTest : public testing::Test {
 protected:
  // A fatal failure in SetUp makes gtest skip the test body, so no test runs without its
  // directory.
  void SetUp() override { ASSERT_TRUE(temp_.CreateUniqueTempDir()); }

  NativePath PathFor(const char* name) const {
    return temp_.GetPath().Append(name);
  }

  // A fatal ASSERT cannot be used in a function that returns a value, so a failed read is recorded
  // with EXPECT and the test goes on with whatever was read.
  std::string Contents(const NativePath& path) const {
    std::string contents;
    EXPECT_TRUE(ReadFileToString(path, &contents));
    return contents;
  }

  ScopedTempDir temp_;
};

TEST_F(FileTest, OpenDispositions) {
  struct Case {
    const char* name;
    uint32_t disposition;
    bool exists_before;
    File::Error expected;
    // Refused rows hold "" only to fill the field; for them the loop checks that the old content,
    // or the absence of the file, is unchanged.
    const char* contents_after;  // when it opened
  } const cases[] = {
      {"open existing", File::kFlagOpen, true, File::Error::kOk, "old"},
      {"open missing", File::kFlagOpen, false, File::Error::kNotFound, ""},
      {"create existing", File::kFlagCreate, true, File::Error::kExists, ""},
      {"create missing", File::kFlagCreate, false, File::Error::kOk, ""},
      {"open always existing", File::kFlagOpenAlways, true, File::Error::kOk,
       "old"},
      {"open always missing", File::kFlagOpenAlways, false, File::Error::kOk,
       ""},
      {"create always existing", File::kFlagCreateAlways, true,
       File::Error::kOk, ""},
      {"create always missing", File::kFlagCreateAlways, false,
       File::Error::kOk, ""},
      {"truncate existing", File::kFlagOpenTruncated, true, File::Error::kOk,
       ""},
      {"truncate missing", File::kFlagOpenTruncated, false,
       File::Error::kNotFound, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const NativePath path = PathFor("subject");
    // All rows share one name, so the previous row's file has to go first. DeleteFile also
    // succeeds when nothing is there, which covers the first row.
    ASSERT_TRUE(DeleteFile(path));
    if (c.exists_before) {
      ASSERT_TRUE(WriteFile(path, "old"));
    }
    // Write access is part of every row because the truncating dispositions are refused without
    // it, as BadArgumentsAreErrors shows.
    File file(path, c.disposition | File::kFlagRead | File::kFlagWrite);
    EXPECT_EQ(file.error_details(), c.expected);
    EXPECT_EQ(file.IsValid(), c.expected == File::Error::kOk);
    if (file.IsValid()) {
      EXPECT_EQ(Contents(path), c.contents_after);
    } else if (c.exists_before) {
      EXPECT_EQ(Contents(path), "old") << "a refused open changed the file";
    } else {
      EXPECT_FALSE(PathExists(path)) << "a refused open created the file";
    }
  }
}

TEST_F(FileTest, OpenRefusesWhatIsNotAFile) {
  File directory(temp_.GetPath(), File::kFlagOpen | File::kFlagRead);
  EXPECT_FALSE(directory.IsValid());
  EXPECT_EQ(directory.error_details(), File::Error::kNotAFile);

  // The explicit length 2 keeps the NUL inside the string. Read as a C string, the path would end
  // at "a", which is why the absence of "a" is checked below.
  const std::string with_nul = PathFor("a").value() + std::string("\0b", 2);
  File nul(NativePath(with_nul), File::kFlagCreateAlways | File::kFlagWrite);
  EXPECT_EQ(nul.error_details(), File::Error::kInvalidPath);
  EXPECT_FALSE(PathExists(PathFor("a"))) << "the path was cut at the NUL";

  File empty(NativePath(), File::kFlagOpen | File::kFlagRead);
  EXPECT_EQ(empty.error_details(), File::Error::kInvalidPath);

  // Creating a file does not create its missing parent directories.
  File missing_dir(PathFor("no/such/file"),
                   File::kFlagCreateAlways | File::kFlagWrite);
  EXPECT_EQ(missing_dir.error_details(), File::Error::kNotFound);
}

TEST_F(FileTest, PositionedReadsAndWrites) {
  File file(PathFor("data"),
            File::kFlagCreate | File::kFlagRead | File::kFlagWrite);
  ASSERT_TRUE(file.IsValid());

  // Writing past the end leaves a hole of zeros.
  File::IoResult wrote = file.Write(4, "tail");
  ASSERT_TRUE(wrote.ok());
  EXPECT_EQ(wrote.bytes, 4u);
  ASSERT_TRUE(file.Write(0, "ab").ok());
  // Four bytes written at offset 4 end at 8; the later write at 0 fills bytes 0 and 1 and leaves
  // the length alone.
  EXPECT_EQ(file.GetLength(), 8);

  char buffer[16];
  File::IoResult read = file.Read(0, buffer, sizeof(buffer));
  ASSERT_TRUE(read.ok());
  // The length 8 is needed on the expected side too: without it the literal would stop at the
  // first NUL and compare as "ab".
  EXPECT_EQ(std::string(buffer, read.bytes), std::string("ab\0\0tail", 8));

  // A read across the end returns what is there; at or past the end, 0 bytes
  // and no error.
  read = file.Read(6, buffer, sizeof(buffer));
  EXPECT_TRUE(read.ok());
  EXPECT_EQ(std::string(buffer, read.bytes), "il");
  read = file.Read(100, buffer, sizeof(buffer));
  EXPECT_TRUE(read.ok());
  EXPECT_EQ(read.bytes, 0u);

  // Positioned calls leave the current position alone.
  EXPECT_EQ(file.Seek(File::Whence::kFromCurrent, 0), 0);
  read = file.ReadAtCurrentPos(buffer, 2);
  EXPECT_EQ(std::string(buffer, read.bytes), "ab");
  EXPECT_EQ(file.Seek(File::Whence::kFromEnd, -2), 6);
  // From position 6, three bytes replace "il" and add one more, so the file grows from 8 to 9
  // bytes.
  ASSERT_TRUE(file.WriteAtCurrentPos("IL!").ok());
  EXPECT_EQ(Contents(PathFor("data")), std::string("ab\0\0taIL!", 9));

  EXPECT_EQ(file.SetLength(2), File::Error::kOk);
  EXPECT_EQ(file.GetLength(), 2);
  EXPECT_EQ(file.Flush(), File::Error::kOk);
  EXPECT_EQ(Contents(PathFor("data")), "ab");
}

TEST_F(FileTest, BadArgumentsAreErrors) {
  File file(PathFor("data"),
            File::kFlagCreate | File::kFlagRead | File::kFlagWrite);
  ASSERT_TRUE(file.IsValid());
  char buffer[4];
  EXPECT_EQ(file.Read(-1, buffer, 4).error, File::Error::kInvalidOperation);
  EXPECT_EQ(file.Write(-1, "x").error, File::Error::kInvalidOperation);
  EXPECT_EQ(file.SetLength(-1), File::Error::kInvalidOperation);
  File::Error error;
  // Seek returns the new position, so failure shows as nullopt and the reason comes through the
  // out-parameter.
  EXPECT_EQ(file.Seek(File::Whence::kFromBegin, -5, &error), std::nullopt);
  EXPECT_EQ(error, File::Error::kInvalidOperation);

  File read_only(PathFor("data"), File::kFlagOpen | File::kFlagRead);
  EXPECT_FALSE(read_only.Write(0, "x").ok());

  // Truncating needs write access: a read-only truncating open is refused
  // rather than left to the system (Linux would truncate).
  ASSERT_TRUE(WriteFile(PathFor("kept"), "content"));
  for (uint32_t disposition :
       {File::kFlagOpenTruncated, File::kFlagCreateAlways}) {
    File truncating(PathFor("kept"), disposition | File::kFlagRead);
    EXPECT_EQ(truncating.error_details(), File::Error::kInvalidOperation);
  }
  // Reading the file back proves that the refusal came before any truncation, not after it.
  std::string kept;
  ASSERT_TRUE(ReadFileToString(PathFor("kept"), &kept));
  EXPECT_EQ(kept, "content");

  // Every operation on an invalid File reports an error.
  File invalid;
  EXPECT_FALSE(invalid.IsValid());
  EXPECT_FALSE(invalid.Read(0, buffer, 4).ok());
  EXPECT_FALSE(invalid.ReadAtCurrentPos(buffer, 4).ok());
  EXPECT_FALSE(invalid.Write(0, "x").ok());
  EXPECT_FALSE(invalid.WriteAtCurrentPos("x").ok());
  EXPECT_EQ(invalid.GetLength(), std::nullopt);
  EXPECT_NE(invalid.SetLength(0), File::Error::kOk);
  EXPECT_NE(invalid.Flush(), File::Error::kOk);
  EXPECT_EQ(invalid.Seek(File::Whence::kFromBegin, 0), std::nullopt);
}

TEST_F(FileTest, AppendWritesAtTheEndWhateverTheOffset) {
  ASSERT_TRUE(WriteFile(PathFor("log"), "one\n"));
  // kFlagAppend is given without kFlagWrite, and the writes below must still succeed.
  File file(PathFor("log"), File::kFlagOpen | File::kFlagAppend);
  ASSERT_TRUE(file.IsValid());
  // Offset 0 is ignored: "one\n" fills bytes 0 to 3, so "two\n" lands at 4 and "three\n" at 8.
  ASSERT_TRUE(file.Write(0, "two\n").ok());
  ASSERT_TRUE(file.WriteAtCurrentPos("three\n").ok());
  EXPECT_EQ(Contents(PathFor("log")), "one\ntwo\nthree\n");
}

TEST_F(FileTest, OwnershipMovesAndEnds) {
  File file(PathFor("data"), File::kFlagCreate | File::kFlagWrite);
  ASSERT_TRUE(file.IsValid());
  File moved(std::move(file));
  // The moved-from File must give up the descriptor, or two objects would own and close the same
  // one.
  EXPECT_FALSE(file.IsValid());  // NOLINT(bugprone-use-after-move)
  ASSERT_TRUE(moved.IsValid());

  // After this call no File owns the descriptor; it stays open until another one adopts it. The
  // write through adopted shows that releasing it did not close it.
  const int fd = moved.TakePlatformFile();
  EXPECT_FALSE(moved.IsValid());
  File adopted(fd);
  ASSERT_TRUE(adopted.IsValid());
  EXPECT_TRUE(adopted.Write(0, "x").ok());
  adopted.Close();
  EXPECT_FALSE(adopted.IsValid());
  EXPECT_FALSE(File(-1).IsValid());
}

TEST(FileErrorTest, EveryErrorHasText) {
  // The loop relies on kInvalidPath being the last enumerator and on the values running from 0
  // without gaps. An error added after it would not be covered until this bound is moved.
  for (int i = 0; i <= static_cast<int>(File::Error::kInvalidPath); ++i) {
    const std::string text = File::ErrorToString(static_cast<File::Error>(i));
    EXPECT_FALSE(text.empty());
    EXPECT_NE(text, "unknown error") << i;
  }
  EXPECT_EQ(File::OSErrorToFileError(ENOENT), File::Error::kNotFound);
  EXPECT_EQ(File::OSErrorToFileError(EACCES), File::Error::kAccessDenied);
  EXPECT_EQ(File::OSErrorToFileError(ENOSPC), File::Error::kNoSpace);
  EXPECT_EQ(File::OSErrorToFileError(EIO), File::Error::kIo);
}

}  // namespace
}  // namespace engine

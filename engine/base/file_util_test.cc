// File helpers against a real temporary directory: directory creation, capped
// reads, atomic replacement (old or new content, never a mix, nothing left
// behind), deletion that never follows links out of the tree, moves, copies.
#include "engine/base/file_util.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <functional>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "engine/base/check.h"
#include "engine/base/scoped_temp_dir.h"
#include "engine/base/thread_restrictions.h"
#include "gtest/gtest.h"

namespace engine {
namespace {

// Exercises the file helpers against the real file system, with a fresh fixture and temporary
// directory for each test. Tests build paths with PathFor, arrange the scene with the helpers
// themselves or with raw POSIX calls such as symlink and chmod, then check both the return value
// and what is left on disk. Contents, Mode and Entries are the probes for that second half: bytes,
// permission bits and stray names. ASSERT_ guards setup that later lines depend on, while EXPECT_
// lets a test go on and report further mismatches.
class FileUtilTest : public testing::Test {
 protected:
  // A fatal failure here makes gtest skip the test body, so no test runs without its directory.
  void SetUp() override { ASSERT_TRUE(temp_.CreateUniqueTempDir()); }

  NativePath PathFor(std::string_view name) const {
    return temp_.GetPath().Append(name);
  }

  // A failed read is reported with the path but does not end the test, so the caller's own
  // comparison still runs.
  std::string Contents(const NativePath& path) const {
    std::string contents;
    EXPECT_TRUE(ReadFileToString(path, &contents)) << path;
    return contents;
  }

  // Uses stat, so a link reports the mode of its target. The mask drops the file type bits: a
  // regular file with st_mode 0100600 compares as 0600.
  static mode_t Mode(const NativePath& path) {
    struct stat info;
    EXPECT_EQ(stat(path.value().c_str(), &info), 0);
    return info.st_mode & 07777;
  }

  // Names in the temporary directory, to show no stray files remain.
  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    DIR* dir = opendir(temp_.GetPath().value().c_str());
    while (dirent* entry = readdir(dir)) {
      const std::string name = entry->d_name;
      // Hidden names other than these two are kept, so a leftover temporary file that starts with
      // a dot would still show up.
      if (name != "." && name != "..") {
        names.push_back(name);
      }
    }
    closedir(dir);
    // readdir promises no order; sorting lets callers compare against a literal list.
    std::sort(names.begin(), names.end());
    return names;
  }

  ScopedTempDir temp_;
};

TEST_F(FileUtilTest, CreateDirectoryWithParents) {
  // None of the three levels exists yet, so success requires the parents to be made as well.
  const NativePath deep = PathFor("a/b/c");
  EXPECT_FALSE(DirectoryExists(deep));
  File::Error error;
  EXPECT_TRUE(CreateDirectory(deep, &error));
  EXPECT_EQ(error, File::Error::kOk);
  EXPECT_TRUE(DirectoryExists(deep));
  EXPECT_TRUE(DirectoryExists(PathFor("a/b")));
  EXPECT_EQ(Mode(deep), 0700u);
  // Already there: still success.
  EXPECT_TRUE(CreateDirectory(deep));

  // A file in the way is not a directory, and is left alone.
  ASSERT_TRUE(WriteFile(PathFor("file"), "keep"));
  // Here the file stands where a parent directory is needed; in the next call it stands at the
  // final name itself.
  EXPECT_FALSE(CreateDirectory(PathFor("file/sub"), &error));
  EXPECT_EQ(error, File::Error::kNotADirectory);
  EXPECT_FALSE(CreateDirectory(PathFor("file"), &error));
  EXPECT_EQ(Contents(PathFor("file")), "keep");
}

TEST_F(FileUtilTest, ExistenceTests) {
  ASSERT_TRUE(WriteFile(PathFor("file"), ""));
  // The target is never created, so the link has an entry of its own but leads nowhere.
  ASSERT_EQ(symlink(PathFor("nowhere").value().c_str(),
                    PathFor("dangling").value().c_str()),
            0);
  EXPECT_TRUE(PathExists(PathFor("file")));
  EXPECT_FALSE(DirectoryExists(PathFor("file")));
  EXPECT_TRUE(PathExists(temp_.GetPath()));
  EXPECT_TRUE(DirectoryExists(temp_.GetPath()));
  EXPECT_FALSE(PathExists(PathFor("missing")));
  // Existence is judged by following the link, so a link to nothing counts as absent.
  EXPECT_FALSE(PathExists(PathFor("dangling")));
  EXPECT_FALSE(PathExists(NativePath()));
}

TEST_F(FileUtilTest, ReadFileToStringRespectsTheCap) {
  // The size is 204807 bytes; being odd, it leaves a partial last chunk for any even chunk size.
  const std::string big(200 * 1024 + 7, 'x');  // several read chunks
  ASSERT_TRUE(WriteFile(PathFor("big"), big));
  ASSERT_TRUE(WriteFile(PathFor("empty"), ""));

  // size_after is the length left in the output: a read stopped by the cap fails but keeps the
  // first cap bytes. The caps big.size() and big.size() - 1 sit on either side of the limit, so a
  // file of exactly cap bytes passes and one byte more fails. A cap of 0 still accepts an empty
  // file.
  struct Case {
    const char* file;
    size_t cap;
    bool ok;
    size_t size_after;
  } const cases[] = {
      {"big", std::numeric_limits<size_t>::max(), true, big.size()},
      {"big", big.size(), true, big.size()},
      {"big", big.size() - 1, false, big.size() - 1},
      {"big", 10, false, 10},
      {"big", 0, false, 0},
      {"empty", 0, true, 0},
      {"empty", 10, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.file << " cap " << c.cap);
    // Old content makes the size check prove that the output is replaced, not appended to, even
    // where the expected result is empty.
    std::string contents = "stale";
    File::Error error;
    EXPECT_EQ(ReadFileToString(PathFor(c.file), &contents, c.cap, &error),
              c.ok);
    EXPECT_EQ(error, c.ok ? File::Error::kOk : File::Error::kTooLarge);
    EXPECT_EQ(contents.size(), c.size_after);
    EXPECT_EQ(contents, std::string(c.size_after, 'x'));
  }
}

TEST_F(FileUtilTest, ReadFileToStringFailures) {
  std::string contents = "stale";
  File::Error error;
  EXPECT_FALSE(ReadFileToString(PathFor("missing"), &contents, 100, &error));
  EXPECT_EQ(error, File::Error::kNotFound);
  // The string started as "stale", so being empty shows that a file that cannot be opened still
  // clears the output.
  EXPECT_TRUE(contents.empty());

  EXPECT_FALSE(ReadFileToString(temp_.GetPath(), &contents, 100, &error));
  EXPECT_EQ(error, File::Error::kNotAFile);

  if (geteuid() != 0) {  // root reads anything
    ASSERT_TRUE(WriteFile(PathFor("secret"), "x"));
    // Mode 0 takes read permission from the owner too, which is what makes the open fail for an
    // ordinary user.
    ASSERT_EQ(chmod(PathFor("secret").value().c_str(), 0), 0);
    EXPECT_FALSE(ReadFileToString(PathFor("secret"), &contents, 100, &error));
    EXPECT_EQ(error, File::Error::kAccessDenied);
  }
}

TEST_F(FileUtilTest, ReadsFilesWhoseReportedSizeIsZero) {
  std::string status;
  // Files under /proc report a size of 0 yet yield data when read, so a reader that trusted the
  // size would return nothing here.
  ASSERT_TRUE(ReadFileToString(NativePath("/proc/self/status"), &status));
  EXPECT_NE(status.find("Pid:"), std::string::npos);
}

// A pipe takes at most its buffer per write(), so a payload larger than the
// buffer only arrives whole if the short writes are continued.
TEST_F(FileUtilTest, WriteFileDescriptorFinishesShortWrites) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  // One MiB, well above the 64 KiB that a Linux pipe holds by default.
  const std::string payload(1 << 20, 'p');
  std::string received;
  // The pipe must be drained while the write is going on; with no reader, the writer would block
  // for good once the buffer filled.
  std::thread reader([&] {
    char buffer[4096];
    ssize_t got;
    while ((got = read(fds[0], buffer, sizeof(buffer))) > 0) {
      received.append(buffer, static_cast<size_t>(got));
    }
  });
  EXPECT_TRUE(WriteFileDescriptor(fds[1], payload));
  // Closing the write end is what makes read return 0 and ends the reader's loop. Joining before
  // this would hang.
  close(fds[1]);
  // The reader thread appends to received, so the string may be looked at only after the join.
  reader.join();
  close(fds[0]);
  EXPECT_EQ(received, payload);

  // A descriptor open only for reading refuses the write.
  const NativePath path = PathFor("read-only");
  ASSERT_TRUE(WriteFile(path, "x"));
  const int read_only = open(path.value().c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(read_only, 0);
  EXPECT_FALSE(WriteFileDescriptor(read_only, "y"));
  // errno has to be checked before another system call can overwrite it.
  EXPECT_EQ(errno, EBADF);
  close(read_only);
  EXPECT_EQ(Contents(path), "x");
}

TEST_F(FileUtilTest, WriteFileAtomicallyReplacesAndLeavesNothingBehind) {
  const NativePath path = PathFor("prefs.json");
  ASSERT_TRUE(WriteFileAtomically(path, "{}"));
  EXPECT_EQ(Contents(path), "{}");
  // A file that did not exist before is created readable and writable by its owner alone.
  EXPECT_EQ(Mode(path), 0600u);

  // An existing file's permissions survive the replacement.
  ASSERT_EQ(chmod(path.value().c_str(), 0644), 0);
  ASSERT_TRUE(WriteFileAtomically(path, "{\"a\":1}"));
  EXPECT_EQ(Contents(path), "{\"a\":1}");
  EXPECT_EQ(Mode(path), 0644u);
  // Checked after two writes, so a temporary file left by either the creation or the replacement
  // would appear here.
  EXPECT_EQ(Entries(), std::vector<std::string>{"prefs.json"});

  // A very long name still finds room for its temporary sibling.
  const NativePath long_name = PathFor(std::string(250, 'n'));
  // Common file systems allow 255 bytes in a name. With 250 taken, only five are left, so a
  // temporary name made by adding a longer suffix to the full name would be refused.
  EXPECT_TRUE(WriteFileAtomically(long_name, "long"));
  EXPECT_EQ(Contents(long_name), "long");
}

TEST_F(FileUtilTest, WriteFileAtomicallyFailureKeepsTheOldState) {
  File::Error error;
  // Missing directory: nothing is created anywhere.
  EXPECT_FALSE(WriteFileAtomically(PathFor("missing/prefs.json"), "x", &error));
  EXPECT_EQ(error, File::Error::kNotFound);

  // A directory in the way is not replaced, and no temporary file remains.
  ASSERT_TRUE(CreateDirectory(PathFor("dir")));
  // The file inside makes the directory non-empty and shows afterwards that its content was not
  // touched.
  ASSERT_TRUE(WriteFile(PathFor("dir/inside"), "kept"));
  EXPECT_FALSE(WriteFileAtomically(PathFor("dir"), "x", &error));
  // Only the failure is required; which error code it carries is left open.
  EXPECT_NE(error, File::Error::kOk);
  EXPECT_EQ(Contents(PathFor("dir/inside")), "kept");
  EXPECT_EQ(Entries(), std::vector<std::string>{"dir"});

  EXPECT_FALSE(WriteFileAtomically(NativePath(), "x", &error));
  EXPECT_EQ(error, File::Error::kInvalidPath);
}

// Readers racing with atomic writers see one whole version or the other.
TEST_F(FileUtilTest, WriteFileAtomicallyNeverShowsAMix) {
  const NativePath path = PathFor("state");
  // The two versions differ in both letter and length (65536 and 98304 bytes), so a truncated or
  // mixed file equals neither.
  const std::string a(64 * 1024, 'a');
  const std::string b(96 * 1024, 'b');
  // Written before the writer thread starts, so the first read already finds a complete file.
  ASSERT_TRUE(WriteFileAtomically(path, a));
  std::atomic<bool> done{false};
  std::thread writer([&] {
    for (int i = 0; i < 40; ++i) {
      // Even rounds write b and odd rounds write a. As the file starts out as a, each round
      // changes the content.
      ASSERT_TRUE(WriteFileAtomically(path, i % 2 ? a : b));
    }
    done = true;
  });
  int reads = 0;
  // The second condition forces at least one read even if the writer has finished before this loop
  // is first tested.
  while (!done || reads == 0) {
    std::string seen;
    ASSERT_TRUE(ReadFileToString(path, &seen));
    // Compared inside a plain condition, so that a failure prints a byte count rather than up to
    // 96 KiB of text.
    ASSERT_TRUE(seen == a || seen == b) << "saw " << seen.size() << " bytes";
    ++reads;
  }
  writer.join();
}

TEST_F(FileUtilTest, TemporaryFiles) {
  NativePath first, second;
  ASSERT_TRUE(CreateTemporaryFileInDir(temp_.GetPath(), &first));
  ASSERT_TRUE(CreateTemporaryFileInDir(temp_.GetPath(), &second));
  // Two calls for the same directory must not hand out the same name.
  EXPECT_NE(first, second);
  EXPECT_EQ(first.DirName(), temp_.GetPath());
  // Reading it also shows that the file itself was created, not just a name chosen.
  EXPECT_EQ(Contents(first), "");
  EXPECT_EQ(Mode(first), 0600u);
  EXPECT_FALSE(CreateTemporaryFileInDir(PathFor("missing"), &first));

  NativePath system_temp;
  ASSERT_TRUE(CreateTemporaryFile(&system_temp));
  EXPECT_TRUE(system_temp.IsAbsolute());
  EXPECT_TRUE(PathExists(system_temp));
  // This file is not in the test's own directory, so the test has to remove it itself.
  EXPECT_TRUE(DeleteFile(system_temp));

  NativePath dir;
  ASSERT_TRUE(CreateTemporaryDirInDir(temp_.GetPath(), "pre_", &dir));
  EXPECT_TRUE(DirectoryExists(dir));
  // Searching backwards from position 0 can match only at the start, which makes this a prefix
  // test.
  EXPECT_EQ(dir.BaseName().value().rfind("pre_", 0), 0u);
  // A separator in the prefix would place the new directory somewhere other than directly under
  // the given one.
  EXPECT_FALSE(CreateTemporaryDirInDir(temp_.GetPath(), "a/b", &dir));
}

TEST_F(FileUtilTest, DeleteFile) {
  ASSERT_TRUE(WriteFile(PathFor("file"), "x"));
  ASSERT_TRUE(CreateDirectory(PathFor("empty")));
  ASSERT_TRUE(CreateDirectory(PathFor("full")));
  ASSERT_TRUE(WriteFile(PathFor("full/x"), "x"));

  EXPECT_TRUE(DeleteFile(PathFor("file")));
  EXPECT_FALSE(PathExists(PathFor("file")));
  EXPECT_TRUE(DeleteFile(PathFor("empty")));
  EXPECT_FALSE(PathExists(PathFor("empty")));
  // A missing path counts as success, because the wanted state already holds.
  EXPECT_TRUE(DeleteFile(PathFor("missing")));

  File::Error error;
  // An empty directory may be deleted this way, but one with content is refused and left whole.
  EXPECT_FALSE(DeleteFile(PathFor("full"), &error));
  EXPECT_EQ(error, File::Error::kNotEmpty);
  EXPECT_EQ(Contents(PathFor("full/x")), "x");
}

TEST_F(FileUtilTest, DeletePathRecursivelyStaysInsideTheTree) {
  // Outside the tree: a directory and a file that links point at.
  ASSERT_TRUE(CreateDirectory(PathFor("outside")));
  ASSERT_TRUE(WriteFile(PathFor("outside/precious"), "keep"));

  ASSERT_TRUE(CreateDirectory(PathFor("tree/a/b")));
  ASSERT_TRUE(WriteFile(PathFor("tree/a/b/file"), "x"));
  ASSERT_TRUE(WriteFile(PathFor("tree/top"), "x"));
  // One link leads to a directory from deep in the tree and the other to a file from its top, so
  // both kinds are met during the walk. Following either would destroy the precious file.
  ASSERT_EQ(symlink(PathFor("outside").value().c_str(),
                    PathFor("tree/a/dir_link").value().c_str()),
            0);
  ASSERT_EQ(symlink(PathFor("outside/precious").value().c_str(),
                    PathFor("tree/file_link").value().c_str()),
            0);

  EXPECT_TRUE(DeletePathRecursively(PathFor("tree")));
  EXPECT_FALSE(PathExists(PathFor("tree")));
  EXPECT_EQ(Contents(PathFor("outside/precious")), "keep");

  // A link given as the root is removed itself, not what it points at.
  ASSERT_EQ(symlink(PathFor("outside").value().c_str(),
                    PathFor("root_link").value().c_str()),
            0);
  EXPECT_TRUE(DeletePathRecursively(PathFor("root_link")));
  EXPECT_EQ(Contents(PathFor("outside/precious")), "keep");

  // A single file, and nothing at all.
  EXPECT_TRUE(DeletePathRecursively(PathFor("outside/precious")));
  EXPECT_FALSE(PathExists(PathFor("outside/precious")));
  // As with DeleteFile, having nothing to delete is success.
  EXPECT_TRUE(DeletePathRecursively(PathFor("missing")));
}

TEST_F(FileUtilTest, MoveRenamesAndReplaces) {
  ASSERT_TRUE(WriteFile(PathFor("from"), "new"));
  ASSERT_TRUE(WriteFile(PathFor("to"), "old"));
  // The target exists already; it is replaced rather than making the move fail.
  EXPECT_TRUE(Move(PathFor("from"), PathFor("to")));
  EXPECT_FALSE(PathExists(PathFor("from")));
  EXPECT_EQ(Contents(PathFor("to")), "new");

  ASSERT_TRUE(CreateDirectory(PathFor("dir/sub")));
  // Moving a directory takes its subtree along under the new name.
  EXPECT_TRUE(Move(PathFor("dir"), PathFor("moved")));
  EXPECT_TRUE(DirectoryExists(PathFor("moved/sub")));

  File::Error error;
  EXPECT_FALSE(Move(PathFor("missing"), PathFor("to"), &error));
  EXPECT_EQ(error, File::Error::kNotFound);
  // A failed move must not have cleared the existing target first.
  EXPECT_EQ(Contents(PathFor("to")), "new");
}

TEST_F(FileUtilTest, CopyFile) {
  ASSERT_TRUE(WriteFile(PathFor("source"), std::string(100000, 's')));
  // This mode differs from the 0600 of a freshly made atomic file, so the later check on the
  // target shows that the mode was really carried over.
  ASSERT_EQ(chmod(PathFor("source").value().c_str(), 0640), 0);
  ASSERT_TRUE(WriteFile(PathFor("target"), "old"));

  EXPECT_TRUE(CopyFile(PathFor("source"), PathFor("target")));
  EXPECT_EQ(Contents(PathFor("target")), std::string(100000, 's'));
  EXPECT_EQ(Mode(PathFor("target")), 0640u);
  EXPECT_EQ(Contents(PathFor("source")), std::string(100000, 's'));

  // Onto itself, directly or through a second name: content intact.
  EXPECT_TRUE(CopyFile(PathFor("source"), PathFor("source")));
  EXPECT_EQ(Contents(PathFor("source")), std::string(100000, 's'));
  // A hard link gives the same file a second name, so comparing paths cannot reveal that source
  // and target are one. A copy that emptied its target first would lose the data.
  ASSERT_EQ(
      link(PathFor("source").value().c_str(), PathFor("alias").value().c_str()),
      0);
  EXPECT_TRUE(CopyFile(PathFor("alias"), PathFor("source")));
  EXPECT_EQ(Contents(PathFor("source")), std::string(100000, 's'));

  // Failures leave the target as it was and no temporary file behind.
  ASSERT_TRUE(WriteFile(PathFor("target"), "old"));
  File::Error error;
  EXPECT_FALSE(CopyFile(PathFor("missing"), PathFor("target"), &error));
  EXPECT_EQ(error, File::Error::kNotFound);
  EXPECT_FALSE(CopyFile(temp_.GetPath(), PathFor("target"), &error));
  EXPECT_EQ(error, File::Error::kNotAFile);
  EXPECT_EQ(Contents(PathFor("target")), "old");
  // Also covers the successful copies above, since a leftover from any of them would be listed
  // too.
  EXPECT_EQ(Entries(), (std::vector<std::string>{"alias", "source", "target"}));
}

TEST_F(FileUtilTest, SizesAndAbsolutePaths) {
  ASSERT_TRUE(WriteFile(PathFor("five"), "12345"));
  // Starts at a value no file can have, so the 5 below must come from the call.
  int64_t size = -1;
  EXPECT_TRUE(GetFileSize(PathFor("five"), &size));
  EXPECT_EQ(size, 5);
  EXPECT_FALSE(GetFileSize(PathFor("missing"), &size));

  ASSERT_TRUE(CreateDirectory(PathFor("a/b")));
  // Expected results are built from the resolved directory, because the temporary directory's own
  // path may run through symbolic links.
  const NativePath canonical = MakeAbsolutePath(temp_.GetPath());
  ASSERT_FALSE(canonical.empty());
  // a/b has to exist, as the path is resolved step by step: up twice from a/b is the temporary
  // directory, then five.
  EXPECT_EQ(MakeAbsolutePath(PathFor("a/b/../../five")),
            canonical.Append("five"));
  // An empty path is how failure is reported here.
  EXPECT_TRUE(MakeAbsolutePath(PathFor("missing")).empty());

  NativePath cwd;
  ASSERT_TRUE(GetCurrentDirectory(&cwd));
  EXPECT_TRUE(cwd.IsAbsolute());
  // Both sides are resolved the same way, so the comparison does not depend on how the current
  // directory is spelled.
  EXPECT_EQ(MakeAbsolutePath(NativePath(".")), MakeAbsolutePath(cwd));
}

// A NUL inside a path must not let the system act on the part before it.
TEST_F(FileUtilTest, PathsWithNulAreRefused) {
  ASSERT_TRUE(WriteFile(PathFor("victim"), "keep"));
  // The explicit length of 2 keeps the NUL; built from the bare literal, the string would end
  // there and be empty. A C call given the whole path would see only the part up to "victim",
  // which is an existing file.
  const NativePath nul(PathFor("victim").value() + std::string("\0x", 2));
  const NativePath other = PathFor("other");
  std::string contents;
  // Each lambda returns true when the call went through, so false is the expected result for the
  // whole table. MakeAbsolutePath is turned round to fit, since it signals failure with an empty
  // path.
  const std::vector<std::pair<const char*, std::function<bool()>>> calls = {
      {"PathExists", [&] { return PathExists(nul); }},
      {"DirectoryExists", [&] { return DirectoryExists(nul); }},
      {"CreateDirectory", [&] { return CreateDirectory(nul); }},
      {"ReadFileToString", [&] { return ReadFileToString(nul, &contents); }},
      {"WriteFile", [&] { return WriteFile(nul, "x"); }},
      {"WriteFileAtomically", [&] { return WriteFileAtomically(nul, "x"); }},
      {"DeleteFile", [&] { return DeleteFile(nul); }},
      {"DeletePathRecursively", [&] { return DeletePathRecursively(nul); }},
      {"Move from", [&] { return Move(nul, other); }},
      {"Move to", [&] { return Move(other, nul); }},
      {"CopyFile from", [&] { return CopyFile(nul, other); }},
      {"CopyFile to", [&] { return CopyFile(PathFor("victim"), nul); }},
      {"MakeAbsolutePath", [&] { return !MakeAbsolutePath(nul).empty(); }},
  };
  for (const auto& [name, call] : calls) {
    EXPECT_FALSE(call()) << name;
    // Checked after each call rather than once at the end, so that damage is pinned on the call
    // that caused it.
    EXPECT_EQ(Contents(PathFor("victim")), "keep") << name;
  }
  // Neither "other", nor a name containing what follows the NUL, nor a temporary file may have
  // appeared.
  EXPECT_EQ(Entries(), std::vector<std::string>{"victim"});
}

#if DCHECK_IS_ON()
// Disk access where blocking is disallowed (a UI or IO loop, a thread-pool
// task without MayBlock) is caught at the call, not found later as a stall.
TEST_F(FileUtilTest, DiskAccessWhereBlockingIsDisallowedIsCaught) {
  // In this style the child process runs the test binary afresh up to the death statement instead
  // of continuing from a bare fork, which matters when other threads may exist.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const NativePath path = PathFor("file");
  ASSERT_TRUE(WriteFile(path, "x"));
  std::string contents;
  // The statement runs in a child process, so the scope and any change to contents do not reach
  // the rest of this test.
  EXPECT_DEATH(
      {
        ScopedDisallowBlocking disallow;
        ReadFileToString(path, &contents);
      },
      "must not block");
  EXPECT_DEATH(
      {
        ScopedDisallowBlocking disallow;
        WriteFileAtomically(path, "y");
      },
      "must not block");
  // Opening a File directly is caught as well, not just access through the helpers.
  EXPECT_DEATH(
      {
        ScopedDisallowBlocking disallow;
        File file(path, File::kFlagOpen | File::kFlagRead);
      },
      "must not block");
  {
    // The allowing scope is nested inside the forbidding one and lifts it for the read.
    ScopedDisallowBlocking disallow;
    ScopedAllowBlocking allow;
    EXPECT_TRUE(ReadFileToString(path, &contents));
  }
}
#endif

}  // namespace
}  // namespace engine

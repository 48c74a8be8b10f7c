// The archive cache, the path split, extraction to real files and archive-aware
// reads.
#include "common/archive/archive_cache.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "common/archive/archive.h"
#include "common/archive/archive_test_util.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace vornelle {
namespace {

using engine::NativePath;
using test::ReadBytes;
using test::TempDir;
using test::WriteArchive;
using test::WriteBytes;
using ::testing::EndsWith;
using ::testing::StartsWith;

// Offsets count into kData: a.txt is bytes 0 to 4, noext 5 to 7, and empty.bin sits at the very
// end. past_end asks for 100 bytes where there are 8. The entries named ".." and "." exist so that
// refusing them can be told from not finding them.
constexpr char kHeader[] = R"({"files":{
  "a.txt":{"size":5,"offset":"0"},
  "noext":{"size":3,"offset":"5"},
  "empty.bin":{"size":0,"offset":"8"},
  "dir":{"files":{"u.node":{"size":4,"unpacked":true},
                  "sub":{"files":{"v.txt":{"size":1,"unpacked":true}}}}},
  "to_u":{"link":"dir/u.node"},
  "to_sub":{"link":"dir/sub"},
  "..":{"files":{"up":{"size":1,"unpacked":true}}},
  ".":{"size":1,"unpacked":true},
  "past_end":{"size":100,"offset":"0"}
}})";
constexpr char kData[] = "helloabc";

// The caches under test last for the whole process, so the tests work on files in the fixture's
// own directory rather than on a cleared cache.
class ArchiveCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    archive_path_ = dir_.Child("app.vpak");
    WriteArchive(archive_path_, kHeader, kData);
    // Only u.node gets a real file. v.txt is marked unpacked in the header but has none, which the
    // extraction and read tests rely on.
    WriteBytes(archive_path_ + ".unpacked/dir/u.node", "real");
  }

  TempDir dir_;
  std::string archive_path_;
};

TEST_F(ArchiveCacheTest, CacheSharesArchivesByExactPath) {
  std::shared_ptr<Archive> first =
      GetOrCreateArchive(NativePath(archive_path_));
  ASSERT_TRUE(first);
  EXPECT_EQ(GetOrCreateArchive(NativePath(archive_path_)), first);
  // Other spellings of the same file are other keys.
  std::filesystem::rename(archive_path_, dir_.Child("APP.vpak"));
  // The old name now leads to the same inode with the same length and modification time. stat
  // follows the link, so the entry cached under that name still passes as the opened file.
  symlink("APP.vpak", archive_path_.c_str());
  std::shared_ptr<Archive> upper =
      GetOrCreateArchive(NativePath(dir_.Child("APP.vpak")));
  ASSERT_TRUE(upper);
  // One file on disk, yet two archives, because the key is the path and not the inode.
  EXPECT_NE(upper, first);
  EXPECT_EQ(GetOrCreateArchive(NativePath(archive_path_)), first);
}

TEST_F(ArchiveCacheTest, FailuresAreNotCached) {
  const std::string path = dir_.Child("later.vpak");
  EXPECT_FALSE(GetOrCreateArchive(NativePath(path)));
  // Asked twice so that a remembered failure, or a null entry left by the first request, would
  // show.
  EXPECT_FALSE(GetOrCreateArchive(NativePath(path)));
  WriteBytes(path, "not an archive");
  EXPECT_FALSE(GetOrCreateArchive(NativePath(path)));
  // An empty directory is enough for Init to succeed, so the same path now opens after three
  // failures.
  WriteArchive(path, R"({"files":{}})");
  EXPECT_TRUE(GetOrCreateArchive(NativePath(path)));
}

TEST_F(ArchiveCacheTest, ArchiveChangedOnDiskIsOpenedAnew) {
  // Each change leaves "HELLO" as a.txt where the archive first had "hello".
  struct Case {
    // Also names the case's archive file, so each case starts with a path the cache has not seen.
    const char* name;
    void (*change)(const std::string& path, const std::string& spare);
    // True only for the rename, which puts a new inode at the path and leaves the old one to its
    // holder. Rewriting in place changes the very file the first archive has open.
    bool old_keeps_its_bytes;
  };
  const Case cases[] = {
      {"replaced by a rename",
       [](const std::string& path, const std::string& spare) {
         WriteArchive(spare, kHeader, "HELLOabc");
         std::filesystem::rename(spare, path);
       },
       true},
      {"rewritten in place, same length",
       [](const std::string& path, const std::string&) {
         // Header and data keep their lengths ("helloabc" and "HELLOabc" are both 8 bytes), so
         // device, inode and length all match and only the modification time can reveal the
         // change.
         WriteArchive(path, kHeader, "HELLOabc");
         // A modification time apart from the first write's, however coarse
         // the file system's clock.
         const struct timespec times[2] = {{1000, 0}, {1000, 0}};
         utimensat(AT_FDCWD, path.c_str(), times, 0);
       },
       false},
      {"rewritten in place, longer",
       [](const std::string& path, const std::string&) {
         // The data grows from 8 to 17 bytes, so the length gives the change away even if both
         // writes carry the same modification time.
         WriteArchive(path, kHeader, "HELLOabc and more");
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir_.Child(std::string(c.name) + ".vpak");
    WriteArchive(path, kHeader, kData);
    // Kept alive through the case: were it freed, the new archive could be allocated at the same
    // address and the comparison of pointers below would mean nothing.
    std::shared_ptr<Archive> first = GetOrCreateArchive(NativePath(path));
    ASSERT_TRUE(first);
    c.change(path, dir_.Child("spare.vpak"));
    std::string text;
    // This read is the first request after the change, so it is what makes the cache drop the old
    // archive and open the file anew.
    ASSERT_TRUE(ReadFileMaybeInArchive(NativePath(path + "/a.txt"), &text));
    EXPECT_EQ(text, "HELLO");
    std::shared_ptr<Archive> second = GetOrCreateArchive(NativePath(path));
    ASSERT_TRUE(second);
    EXPECT_NE(second, first);
    // Unchanged since: the same archive again.
    EXPECT_EQ(GetOrCreateArchive(NativePath(path)), second);
    if (c.old_keeps_its_bytes) {
      ArchiveFileInfo info;
      ASSERT_TRUE(first->GetFileInfo("a.txt", &info));
      ASSERT_TRUE(first->ReadFile(info, &text));
      EXPECT_EQ(text, "hello");
    }
  }
  // A removed archive is gone for new lookups, and one whose replacement is
  // not an archive fails.
  const std::string removed = dir_.Child("removed.vpak");
  WriteArchive(removed, kHeader, kData);
  ASSERT_TRUE(GetOrCreateArchive(NativePath(removed)));
  std::filesystem::remove(removed);
  // The stat fails, so the cached entry is erased although the archive itself would still be
  // readable, and the new open then finds no file.
  EXPECT_FALSE(GetOrCreateArchive(NativePath(removed)));
  std::string text;
  EXPECT_FALSE(ReadFileMaybeInArchive(NativePath(removed + "/a.txt"), &text));
  WriteArchive(removed, kHeader, kData);
  // Puts a good archive back in the cache, so that the failure below comes from the replacement
  // and not from an entry already missing.
  ASSERT_TRUE(GetOrCreateArchive(NativePath(removed)));
  WriteBytes(dir_.Child("spare.vpak"), "not an archive");
  std::filesystem::rename(dir_.Child("spare.vpak"), removed);
  EXPECT_FALSE(GetOrCreateArchive(NativePath(removed)));
}

TEST_F(ArchiveCacheTest, ConcurrentFirstOpensShareOneArchive) {
  constexpr int kThreads = 8;
  const std::string path = dir_.Child("shared.vpak");
  WriteArchive(path, kHeader, kData);
  std::atomic<bool> go{false};
  // Sized before the threads start: each writes its own slot, so no lock is needed, and the slots
  // are read only after the joins.
  std::vector<std::shared_ptr<Archive>> results(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      // Holds the threads until all have been created, so that their first requests overlap as
      // much as possible.
      while (!go.load())
        std::this_thread::yield();
      results[i] = GetOrCreateArchive(NativePath(path));
    });
  }
  go.store(true);
  for (std::thread& thread : threads)
    thread.join();
  // One Archive object for all: Init ran on exactly one (a second Init would be
  // fatal).
  ASSERT_TRUE(results[0]);
  for (const auto& result : results)
    EXPECT_EQ(result, results[0]);
}

TEST_F(ArchiveCacheTest, PathSplit) {
  // Makes real.vpak a directory despite its extension, with a true archive nested inside it.
  std::filesystem::create_directories(dir_.Child("real.vpak/inner"));
  WriteArchive(dir_.Child("real.vpak/inner/nested.vpak"), R"({"files":{}})");
  WriteArchive(dir_.Child("CAPS.VPAK"), R"({"files":{}})");
  const std::string d = dir_.path();
  struct Case {
    std::string path;
    bool allow_itself;
    // Archive path and inner path, or nullopt when the split must be refused.
    std::optional<std::pair<std::string, std::string>> expected;
  } cases[] = {
      {d + "/app.vpak/a.txt", false, {{d + "/app.vpak", "a.txt"}}},
      {d + "/app.vpak/dir/sub/v.txt",
       false,
       {{d + "/app.vpak", "dir/sub/v.txt"}}},
      {d + "//app.vpak//dir/", false, {{d + "/app.vpak", "dir"}}},
      {d + "/CAPS.VPAK/x", false, {{d + "/CAPS.VPAK", "x"}}},
      // A directory with the extension is walked past; a missing component is
      // an archive.
      {d + "/real.vpak/inner/file", false, std::nullopt},
      {d + "/real.vpak/inner/nested.vpak/x",
       false,
       {{d + "/real.vpak/inner/nested.vpak", "x"}}},
      {d + "/nothing.vpak/x", false, {{d + "/nothing.vpak", "x"}}},
      // The component nearest the end wins.
      {d + "/app.vpak/y.vpak/z", false, {{d + "/app.vpak/y.vpak", "z"}}},
      {d + "/app.vpak", false, std::nullopt},
      {d + "/app.vpak", true, {{d + "/app.vpak", ""}}},
      {d + "/app.vpak/", true, {{d + "/app.vpak", ""}}},
      {d + "/plain/file.txt", false, std::nullopt},
      {"relative.vpak/a", false, {{"relative.vpak", "a"}}},
      {"", false, std::nullopt},
      {"/", false, std::nullopt},
  };
  // The split needs no readable archive: app.vpak/y.vpak cannot exist below a file, so its stat
  // fails and it counts as the archive. The relative row assumes that the working directory has no
  // directory called relative.vpak.
  for (const Case& c : cases) {
    // A marker value, to show that a refused split leaves the output alone.
    NativePath archive("untouched");
    NativePath inner("untouched");
    const bool ok =
        GetArchivePathOf(NativePath(c.path), &archive, &inner, c.allow_itself);
    EXPECT_EQ(ok, c.expected.has_value()) << c.path;
    if (ok && c.expected) {
      EXPECT_EQ(archive.value(), c.expected->first) << c.path;
      EXPECT_EQ(inner.value(), c.expected->second) << c.path;
    }
    if (!ok) {
      EXPECT_EQ(archive.value(), "untouched") << c.path;
    }
  }
}

TEST_F(ArchiveCacheTest, CopyFileOutOfPackedFiles) {
  std::shared_ptr<Archive> archive =
      GetOrCreateArchive(NativePath(archive_path_));
  ASSERT_TRUE(archive);
  NativePath first;
  ASSERT_TRUE(archive->CopyFileOut("a.txt", &first));
  // The temporary file keeps the extension of the archived name.
  EXPECT_THAT(first.value(), EndsWith(".txt"));
  EXPECT_EQ(ReadBytes(first.value()), "hello");
  NativePath again;
  ASSERT_TRUE(archive->CopyFileOut("a.txt", &again));
  // The second request returns the file made by the first instead of writing another.
  EXPECT_EQ(again, first);

  NativePath no_extension;
  ASSERT_TRUE(archive->CopyFileOut("noext", &no_extension));
  EXPECT_EQ(ReadBytes(no_extension.value()), "abc");
  EXPECT_EQ(std::filesystem::path(no_extension.value()).extension(), "");

  NativePath empty;
  // A size of zero must still produce a real file, not a failure.
  ASSERT_TRUE(archive->CopyFileOut("empty.bin", &empty));
  EXPECT_TRUE(std::filesystem::exists(empty.value()));
  EXPECT_EQ(std::filesystem::file_size(empty.value()), 0u);

  NativePath out;
  // The entry is found but its range runs beyond the archive file, so the failure comes from the
  // read. The next two fail for a missing entry and for a directory.
  EXPECT_FALSE(archive->CopyFileOut("past_end", &out));
  EXPECT_FALSE(archive->CopyFileOut("missing", &out));
  EXPECT_FALSE(archive->CopyFileOut("dir", &out));
}

TEST_F(ArchiveCacheTest, ExtractedFilesGoWithTheirArchive) {
  NativePath path;
  {
    // Built directly and not through the cache, whose reference would keep the archive alive past
    // this scope. Init therefore has to be called by hand.
    Archive archive{NativePath(archive_path_)};
    ASSERT_TRUE(archive.Init());
    ASSERT_TRUE(archive.CopyFileOut("a.txt", &path));
    EXPECT_TRUE(std::filesystem::exists(path.value()));
  }
  EXPECT_FALSE(std::filesystem::exists(path.value()));
}

TEST_F(ArchiveCacheTest, UnpackedPathsComeFromTheEntryFound) {
  std::shared_ptr<Archive> archive =
      GetOrCreateArchive(NativePath(archive_path_));
  ASSERT_TRUE(archive);
  // Expected paths are spelled from the entry's real position in the header, so links, backslashes
  // and extra slashes in the request must not show up in them.
  const std::string unpacked = archive_path_ + ".unpacked/";
  struct Case {
    const char* inner;
    std::optional<std::string> expected;
  } cases[] = {
      {"dir/u.node", unpacked + "dir/u.node"},
      {"dir\\u.node", unpacked + "dir/u.node"},
      {"/dir//dir/u.node", unpacked + "dir/u.node"},
      {"to_u", unpacked + "dir/u.node"},
      {"to_sub/v.txt",
       unpacked + "dir/sub/v.txt"},  // built even though the file is absent
      {"../up", std::nullopt},
      {".", std::nullopt},
  };
  for (const Case& c : cases) {
    NativePath out;
    // Only the returned path is compared and nothing is opened. "../up" and "." both name unpacked
    // entries in kHeader, so their failure shows that such names are kept out of real paths.
    const bool ok = archive->CopyFileOut(c.inner, &out);
    EXPECT_EQ(ok, c.expected.has_value()) << c.inner;
    if (ok && c.expected) {
      EXPECT_EQ(out.value(), *c.expected) << c.inner;
    }
  }
}

TEST_F(ArchiveCacheTest, ReadFileMaybeInArchive) {
  WriteBytes(dir_.Child("plain.txt"), "plain bytes");
  struct Case {
    std::string path;
    // The expected content, or nullopt when the read must fail. An empty string is a success, as
    // for empty.bin.
    std::optional<std::string> bytes;
  } cases[] = {
      {archive_path_ + "/a.txt", "hello"},
      {archive_path_ + "/noext", "abc"},
      {archive_path_ + "/empty.bin", ""},
      {archive_path_ + "/dir/u.node", "real"},
      {archive_path_ + "/to_u", "real"},
      {archive_path_ + "/dir/sub/v.txt", std::nullopt},  // unpacked file absent
      {archive_path_ + "/missing", std::nullopt},
      {archive_path_ + "/past_end", std::nullopt},
      {dir_.Child("plain.txt"), "plain bytes"},
      {dir_.Child("absent.txt"), std::nullopt},
      {dir_.Child("absent.vpak/x"), std::nullopt},
  };
  for (const Case& c : cases) {
    std::string bytes;
    // Covers each route: packed bytes, unpacked files reached directly or by a link, and plain
    // files. absent.vpak/x does split, since a missing component counts as an archive, and then
    // fails at the open.
    const bool ok = ReadFileMaybeInArchive(NativePath(c.path), &bytes);
    EXPECT_EQ(ok, c.bytes.has_value()) << c.path;
    if (ok && c.bytes) {
      EXPECT_EQ(bytes, *c.bytes) << c.path;
    }
  }
}

}  // namespace
}  // namespace vornelle

// Moving items to the trash, directly and through the thread pool.
#include "engine/os/os_trash.h"

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "engine/base/bind.h"
#include "engine/base/file_util.h"
#include "engine/base/run_loop.h"
#include "engine/base/scoped_temp_dir.h"
#include "engine/base/test/task_environment.h"
#include "gtest/gtest.h"

namespace engine {
namespace {

// Checks what moving files, links and directories to the trash leaves on disk, and how refusals
// are reported. SetUp makes a fresh temporary directory and names a trash inside it, so the direct
// tests can look at the "files" and "info" folders that MoveItemToTrash fills there. ReadInfo
// fetches the record written beside a moved item. The last test takes the asynchronous entry point
// instead, which accepts no trash path, and uses items that are refused, so nothing is moved by
// it. Its replies arrive when the task environment is run.
class MoveItemToRecycleBinTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(temp_.CreateUniqueTempDir());
    root_ = temp_.GetPath().value();
    // A trash that does not exist yet: the first move creates it.
    trash_ = NativePath(root_ + "/data/Trash");
  }

  std::string ReadInfo(const std::string& name) {
    std::string text;
    EXPECT_TRUE(engine::ReadFileToString(
        NativePath(trash_.value() + "/info/" + name + ".trashinfo"), &text));
    return text;
  }

  // Declared first, so it is destroyed last and outlives the temporary directory.
  engine::test::TaskEnvironment task_environment_;
  engine::ScopedTempDir temp_;
  std::string root_;
  NativePath trash_;
};

TEST_F(MoveItemToRecycleBinTest, MovesItemsAndRecordsWhereTheyCameFrom) {
  // The name holds a space, a percent sign and a two-byte UTF-8 letter, three things the record
  // must escape, while the file in the trash keeps the raw name.
  const std::string kName = "a b%\xc3\xa9.txt";
  ASSERT_TRUE(engine::WriteFile(NativePath(root_ + "/" + kName), "one"));
  ASSERT_TRUE(engine::CreateDirectory(NativePath(root_ + "/dir/inner")));
  ASSERT_TRUE(engine::WriteFile(NativePath(root_ + "/dir/inner/f"), "x"));

  std::string error;
  // The item's directory may be spelt any way; a link to the item would be
  // trashed itself.
  ASSERT_EQ(symlink((root_ + "/dir/inner").c_str(), (root_ + "/link").c_str()),
            0);
  // The kernel follows the link before it applies "..": link leads to dir/inner, the first ".."
  // gives dir and the second gives the root. Collapsing the text instead would drop link and climb
  // above the root, where no such file was made.
  ASSERT_TRUE(MoveItemToTrash(NativePath(root_ + "/link/../../" + kName),
                              trash_, &error))
      << error;
  EXPECT_FALSE(engine::PathExists(NativePath(root_ + "/" + kName)));
  std::string moved;
  ASSERT_TRUE(engine::ReadFileToString(
      NativePath(trash_.value() + "/files/" + kName), &moved));
  EXPECT_EQ(moved, "one");
  std::string info = ReadInfo(kName);
  // Searching backwards from position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(info.rfind("[Trash Info]\nPath=", 0), 0u) << info;
  // The recorded path is the resolved one, without link or "..". Space becomes %20, the percent
  // sign %25 and the letter %C3%A9, while slashes stay.
  EXPECT_NE(info.find("Path=" + root_ + "/a%20b%25%C3%A9.txt\n"),
            std::string::npos)
      << info;
  // The newline is part of the search text, so the match must begin a line. The text is 14
  // characters long, and what follows is a 19-character time and a final newline, 20 in all.
  size_t date = info.find("\nDeletionDate=");
  ASSERT_NE(date, std::string::npos);
  // YYYY-MM-DDThh:mm:ss
  EXPECT_EQ(info.size() - date - sizeof("\nDeletionDate=") + 1, 20u) << info;
  // Skips the 14 searched characters and the ten of YYYY-MM-DD.
  EXPECT_EQ(info[date + 14 + 10], 'T');

  // A second item of the same name gets a name of its own.
  ASSERT_TRUE(engine::WriteFile(NativePath(root_ + "/" + kName), "two"));
  ASSERT_TRUE(MoveItemToTrash(NativePath(root_ + "/" + kName), trash_, &error));
  ASSERT_TRUE(engine::ReadFileToString(
      NativePath(trash_.value() + "/files/" + kName + ".2"), &moved));
  EXPECT_EQ(moved, "two");
  EXPECT_NE(ReadInfo(kName + ".2").find("Path=" + root_ + "/a%20b"),
            std::string::npos);

  // A link moves as a link; its target stays.
  ASSERT_TRUE(MoveItemToTrash(NativePath(root_ + "/link/"), trash_, &error));
  struct stat link_info;
  // lstat describes the link itself, where stat would follow it and report on the directory it
  // points to.
  ASSERT_EQ(lstat((trash_.value() + "/files/link").c_str(), &link_info), 0);
  EXPECT_TRUE(S_ISLNK(link_info.st_mode));
  EXPECT_TRUE(engine::PathExists(NativePath(root_ + "/dir/inner/f")));

  // Directories move whole.
  ASSERT_TRUE(MoveItemToTrash(NativePath(root_ + "/dir"), trash_, &error));
  EXPECT_TRUE(
      engine::PathExists(NativePath(trash_.value() + "/files/dir/inner/f")));
  struct stat info_dir;
  ASSERT_EQ(stat((trash_.value() + "/info").c_str(), &info_dir), 0);
  EXPECT_EQ(info_dir.st_mode & 0777, 0700u);
}

TEST_F(MoveItemToRecycleBinTest, RefusesWhatCannotBeTrashed) {
  ASSERT_TRUE(engine::WriteFile(NativePath(root_ + "/keep"), "k"));
  // Made beforehand so that the case which trashes the trash names a directory that exists.
  ASSERT_TRUE(engine::CreateDirectory(trash_));
  std::string error;
  struct Case {
    std::string path;
    std::string error;
  } cases[] = {
      {root_ + "/missing", "No such file or directory"},
      {root_ + "/no/such/dir/item", "No such file or directory"},
      {"", "Invalid path"},
      {"/", "The root directory cannot be moved to the trash"},
      {trash_.value(), "The item is in the trash already"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_FALSE(MoveItemToTrash(NativePath(c.path), trash_, &error));
    EXPECT_EQ(error, c.error);
  }
  // Nothing was recorded for the refused items.
  EXPECT_FALSE(engine::PathExists(
      NativePath(trash_.value() + "/info/missing.trashinfo")));
  EXPECT_TRUE(engine::PathExists(NativePath(root_ + "/keep")));
}

TEST_F(MoveItemToRecycleBinTest, AsyncRepliesOnceEachOnTheCallingThread) {
  // success starts as true, so the later check for false proves that the reply wrote it.
  struct Outcome {
    bool success = true;
    std::string error;
    std::thread::id thread;
    int calls = 0;
  } missing, empty;
  // It captures nothing and gets its Outcome as a bound pointer. The outcomes are locals, so the
  // replies have to run before the test returns.
  auto record = [](Outcome* outcome, bool success, const std::string& error) {
    outcome->success = success;
    outcome->error = error;
    outcome->thread = std::this_thread::get_id();
    ++outcome->calls;
  };
  MoveItemToRecycleBinAsync(NativePath(root_ + "/missing"),
                            engine::BindOnce(record, &missing));
  MoveItemToRecycleBinAsync(NativePath(), engine::BindOnce(record, &empty));
  EXPECT_EQ(missing.calls + empty.calls, 0);  // Never inline.
  task_environment_.RunUntilIdle();
  EXPECT_EQ(missing.calls, 1);
  EXPECT_FALSE(missing.success);
  EXPECT_EQ(missing.error, "No such file or directory");
  EXPECT_EQ(missing.thread, std::this_thread::get_id());
  EXPECT_EQ(empty.calls, 1);
  EXPECT_FALSE(empty.success);
  EXPECT_EQ(empty.error, "Invalid path");
  EXPECT_EQ(empty.thread, std::this_thread::get_id());
}

}  // namespace
}  // namespace engine

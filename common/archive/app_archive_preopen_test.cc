// Finding the application's archive on the command line and opening it ahead.
#include "common/archive/app_archive_preopen.h"

#include <dirent.h>
#include <limits.h>
#include <unistd.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "common/archive/archive.h"
#include "common/archive/archive_cache.h"
#include "common/archive/archive_test_util.h"
#include "engine/base/thread_pool.h"
#include "gtest/gtest.h"

namespace vornelle {
namespace {

using engine::NativePath;
using test::TempDir;
using test::WriteArchive;
using test::WriteBytes;

constexpr char kHeader[] = R"({"files":{"main.js":{"size":2,"offset":"0"}}})";

// The descriptors this process has open on |path|.
std::set<int> DescriptorsOn(const std::string& path) {
  std::set<int> found;
  DIR* directory = opendir("/proc/self/fd");
  if (!directory)
    return found;
  while (dirent* entry = readdir(directory)) {
    const std::string link = std::string("/proc/self/fd/") + entry->d_name;
    char target[PATH_MAX];
    const ssize_t length = readlink(link.c_str(), target, sizeof(target) - 1);
    if (length > 0 && std::string(target, static_cast<size_t>(length)) == path)
      found.insert(atoi(entry->d_name));
  }
  closedir(directory);
  return found;
}

class AppArchivePreopenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The directory's canonical path, so open descriptors read back as it.
    char canonical[PATH_MAX];
    ASSERT_TRUE(realpath(dir_.path().c_str(), canonical));
    root_ = canonical;
    WriteArchive(root_ + "/app.vpak", kHeader, "1;");
    WriteBytes(root_ + "/dir.vpak/main.js", "1;");
    WriteBytes(root_ + "/plain/main.js", "1;");
  }

  TempDir dir_;
  std::string root_;
};

TEST_F(AppArchivePreopenTest, TheArchiveTheLoaderWillAskFor) {
  const std::string app = root_ + "/app.vpak";
  const struct {
    std::vector<std::string> arguments;
    const char* archive;  // nullptr: none
  } cases[] = {
      {{app}, "/app.vpak"},
      {{"--enable-logging", app, "more"}, "/app.vpak"},
      {{app + "/"}, "/app.vpak"},
      {{root_ + "/plain/.././app.vpak"}, "/app.vpak"},
      {{root_ + "//app.vpak/main.js"}, "/app.vpak"},
      {{app + "/../plain"}, nullptr},
      {{"--", app}, nullptr},
      {{root_ + "/dir.vpak"}, nullptr},
      {{root_ + "/dir.vpak/main.js"}, nullptr},
      {{root_ + "/plain"}, nullptr},
      {{root_ + "/missing.vpak"}, nullptr},
      {{app + std::string(1, '\0') + "x"}, nullptr},
      {{}, nullptr},
  };
  for (const auto& c : cases) {
    std::vector<std::string> argv = {"vornelle"};
    argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
    SCOPED_TRACE(c.arguments.empty() ? "(none)" : c.arguments.back());
    std::optional<NativePath> archive = ApplicationArchiveOf(argv);
    if (!c.archive) {
      EXPECT_FALSE(archive) << archive->value();
      continue;
    }
    ASSERT_TRUE(archive);
    EXPECT_EQ(archive->value(), root_ + c.archive);
  }
}

// The archive opened on the pool is the one the cache hands out afterwards:
// the application's own request reads the archive already open, and nothing
// opens it twice.
TEST_F(AppArchivePreopenTest, TheCacheHandsOutTheArchiveOpenedAhead) {
  const std::string app = root_ + "/app.vpak";
  ASSERT_TRUE(DescriptorsOn(app).empty());
  engine::ThreadPool::Start(2);
  PreopenApplicationArchive({"vornelle", app});
  engine::ThreadPool::FlushForTesting();
  engine::ThreadPool::Shutdown();
  const std::set<int> opened = DescriptorsOn(app);
  ASSERT_EQ(opened.size(), 1u);
  std::shared_ptr<Archive> archive = GetOrCreateArchive(NativePath(app));
  ASSERT_TRUE(archive);
  EXPECT_EQ(archive->GetDescriptor(), *opened.begin());
  EXPECT_EQ(DescriptorsOn(app), opened);
  ArchiveFileInfo info;
  EXPECT_TRUE(archive->GetFileInfo("main.js", &info));
}

}  // namespace
}  // namespace vornelle

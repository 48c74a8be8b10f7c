// The crash-handler process's main: its result for each database argument.
#include "engine/crash/crash_handler_main.h"

#include "engine/base/command_line.h"
#include "engine/base/file_util.h"
#include "engine/base/scoped_temp_dir.h"
#include "gtest/gtest.h"

namespace engine {
namespace {

// Runs RunCrashHandlerMain over a table of paths, mostly under a fresh temporary directory, and
// compares result codes. Accepted paths must also exist as directories afterwards, which covers
// both an existing directory and a nested new one.
TEST(CrashHandlerMainTest, ResultPerDatabase) {
  ScopedTempDir temp;
  ASSERT_TRUE(temp.CreateUniqueTempDir());
  // A regular file serves two rejected cases: as the database itself and as the parent of one.
  NativePath file = temp.GetPath().Append("file");
  ASSERT_TRUE(WriteFile(file, "x"));
  struct Case {
    NativePath database;
    int result;
  } cases[] = {
      {NativePath(), kCrashHandlerBadDatabase},
      {NativePath("relative"), kCrashHandlerBadDatabase},
      {file, kCrashHandlerBadDatabase},
      {file.Append("below"), kCrashHandlerBadDatabase},
      {temp.GetPath(), kCrashHandlerOk},
      {temp.GetPath().Append("new").Append("dumps"), kCrashHandlerOk},
  };
  ProcessCommandLine command_line(NativePath("/usr/bin/vornelle"));
  for (const Case& c : cases) {
    // Names the failing path, since the cases share the same expectations.
    SCOPED_TRACE(c.database.value());
    EXPECT_EQ(RunCrashHandlerMain(command_line, c.database), c.result);
    if (c.result == kCrashHandlerOk) {
      EXPECT_TRUE(DirectoryExists(c.database));
    }
  }
}

}  // namespace
}  // namespace engine

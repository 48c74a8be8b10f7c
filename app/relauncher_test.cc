// The relauncher: its command line, and the whole road with real processes
// (a main process that asks for the relaunch and exits, the relauncher that
// waits for it, the application started again).
#include "app/relauncher.h"

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/base/file_util.h"
#include "engine/base/scoped_temp_dir.h"
#include "gtest/gtest.h"

namespace vornelle {
namespace {

using Arguments = std::vector<std::string>;

TEST(RelauncherTest, TargetAfterTheSeparator) {
  const std::string kExe = "/opt/vornelle/vornelle";
  const std::string kType = kRelauncherTypeArgument;
  struct {
    Arguments arguments;
    std::optional<Arguments> target;
  } const kCases[] = {
      {{kExe, kType, "--readiness-fd=3", "---", kExe, "--flag"},
       Arguments{kExe, "--flag"}},
      // A further separator belongs to the application.
      {{kExe, kType, "--readiness-fd=3", "---", kExe, "---", "x"},
       Arguments{kExe, "---", "x"}},
      // Relauncher arguments before the separator are not passed on.
      {{kExe, kType, "--readiness-fd=3", "--own", "---", "/bin/true"},
       Arguments{"/bin/true"}},
      {{kExe, kType, "---", "/bin/true"}, Arguments{"/bin/true"}},
      // Nothing after the separator, no separator, too few, wrong type.
      {{kExe, kType, "--readiness-fd=3", "---"}, std::nullopt},
      {{kExe, kType, "--readiness-fd=3", "/bin/true"}, std::nullopt},
      {{kExe, kType, "---"}, std::nullopt},
      {{kExe, "--type=renderer", "---", "/bin/true"}, std::nullopt},
      {{kExe, "---", kType, "/bin/true"}, std::nullopt},
  };
  for (const auto& c : kCases) {
    std::string shown;
    for (const std::string& argument : c.arguments)
      shown += " " + argument;
    EXPECT_EQ(GetRelaunchTarget(c.arguments), c.target) << shown;
  }
}

TEST(RelauncherTest, MissingProgramIsNotLaunched) {
  EXPECT_FALSE(LaunchRelaunchTarget({"/nonexistent/vornelle-target"}));
  EXPECT_FALSE(LaunchRelaunchTarget({}));
  EXPECT_FALSE(LaunchRelaunchTarget({""}));
}

int RunExecutable(const Arguments& arguments) {
  std::vector<char*> argv;
  Arguments copies = arguments;
  for (std::string& argument : copies)
    argv.push_back(argument.data());
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    unsetenv("VORNELLE_RUN_AS_NODE");
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  EXPECT_EQ(waitpid(pid, &status, 0), pid);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(RelauncherTest, RefusesBadCommandLinesWithExitCode1) {
  const std::string exe = VORNELLE_EXECUTABLE_PATH;
  const Arguments kCases[] = {
      {exe, kRelauncherTypeArgument},
      {exe, kRelauncherTypeArgument, "--readiness-fd=3"},
      // Nothing to launch: ends without waiting for this process.
      {exe, kRelauncherTypeArgument, "--readiness-fd=3", "---"},
      {exe, kRelauncherTypeArgument, "--readiness-fd=3", "/bin/true"},
  };
  for (const Arguments& arguments : kCases)
    EXPECT_EQ(RunExecutable(arguments), 1) << arguments.size();
}

bool WaitForFile(const engine::NativePath& path, std::string* contents) {
  // Generous: the machine may be loaded.
  for (int i = 0; i < 1200; ++i) {
    if (engine::ReadFileToString(path, contents) && !contents->empty())
      return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

TEST(RelauncherTest, RelaunchesOnceTheMainProcessHasExited) {
  engine::ScopedTempDir dir;
  ASSERT_TRUE(dir.CreateUniqueTempDir());
  const engine::NativePath parent_done = dir.GetPath().Append("parent-done");
  const engine::NativePath marker = dir.GetPath().Append("marker");
  // The application writes the marker only when the main process has
  // finished (it creates parent-done as its very last step).
  const Arguments application = {
      "/bin/sh",
      "-c",
      "test -e \"$1\" && echo relaunched \"$3\" > \"$2\"",
      "sh",
      parent_done.value(),
      marker.value(),
      "---"};

  const pid_t main_process = fork();
  ASSERT_GE(main_process, 0);
  if (main_process == 0) {
    const bool started =
        StartRelaunchHelper(VORNELLE_EXECUTABLE_PATH, {}, application);
    // Still here after the relauncher has started: it must wait for this.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const bool written = engine::WriteFile(parent_done, "done");
    _exit(started && written ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(main_process, &status, 0), main_process);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);

  std::string contents;
  ASSERT_TRUE(WaitForFile(marker, &contents));
  EXPECT_EQ(contents, "relaunched ---\n");
}

}  // namespace
}  // namespace vornelle

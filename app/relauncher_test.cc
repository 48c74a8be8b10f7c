// The relauncher: its command line, and the whole road with real processes
// (a main process that asks for the relaunch and exits, the relauncher that
// waits for it, the application started again).
#include "app/relauncher.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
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

// Reads what writers put into the FIFO `fd` (opened non-blocking) until the
// first writer has come and gone; false when that has not happened by a
// generous deadline.
bool ReadFifoUntilTheWriterCloses(int fd, std::string* contents) {
  const auto give_up =
      std::chrono::steady_clock::now() + std::chrono::seconds(60);
  bool writer_seen = false;
  while (true) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        give_up - std::chrono::steady_clock::now());
    if (left.count() <= 0)
      return false;
    pollfd readable = {fd, POLLIN, 0};
    const int ready = poll(&readable, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR)
      continue;
    if (ready <= 0)
      return false;
    char buffer[256];
    const ssize_t length = read(fd, buffer, sizeof(buffer));
    if (length > 0) {
      writer_seen = true;
      contents->append(buffer, static_cast<size_t>(length));
    } else if (length == 0 && (writer_seen || (readable.revents & POLLHUP))) {
      // A FIFO with no writer yet polls as not ready; end of file once
      // it has had one.
      return true;
    } else if (length < 0 && errno != EAGAIN && errno != EINTR) {
      return false;
    }
  }
}

TEST(RelauncherTest, RelaunchesOnceTheMainProcessHasExited) {
  engine::ScopedTempDir dir;
  ASSERT_TRUE(dir.CreateUniqueTempDir());
  const engine::NativePath parent_done = dir.GetPath().Append("parent-done");
  const engine::NativePath marker = dir.GetPath().Append("marker");
  // The application writes the marker only when the main process has
  // finished (it creates parent-done as its very last step). The marker is a
  // FIFO this test reads, so the wait ends when the application writes.
  const Arguments application = {
      "/bin/sh",
      "-c",
      "test -e \"$1\" && echo relaunched \"$3\" > \"$2\"",
      "sh",
      parent_done.value(),
      marker.value(),
      "---"};

  ASSERT_EQ(mkfifo(marker.value().c_str(), 0600), 0);
  const int marker_fd =
      open(marker.value().c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(marker_fd, 0);

  const pid_t main_process = fork();
  ASSERT_GE(main_process, 0);
  if (main_process == 0) {
    const bool started =
        StartRelaunchHelper(VORNELLE_EXECUTABLE_PATH, {}, application);
    // Still here after the relauncher has started: it must wait for this.
    // The sleep is what is tested (a main process that has not ended yet),
    // not a synchronisation: a relauncher that waits passes however long or
    // short it is.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const bool written = engine::WriteFile(parent_done, "done");
    _exit(started && written ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(main_process, &status, 0), main_process);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);

  std::string contents;
  const bool written = ReadFifoUntilTheWriterCloses(marker_fd, &contents);
  close(marker_fd);
  ASSERT_TRUE(written) << "the application never wrote the marker";
  EXPECT_EQ(contents, "relaunched ---\n");
}

}  // namespace
}  // namespace vornelle

// Launching this test binary as a child: exit statuses, switches, environment,
// stdio modes, the inherited IPC socket, launch failures, and signalling
// through the pidfd.
#include "engine/process/child_process_launcher.h"

#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "engine/base/bind.h"
#include "engine/base/environment.h"
#include "engine/base/location.h"
#include "engine/base/run_loop.h"
#include "engine/base/single_thread_task_runner.h"
#include "engine/base/test/run_loop_deadline.h"
#include "engine/base/test/task_environment.h"
#include "engine/base/thread.h"
#include "engine/process/child_exit_watcher.h"
#include "engine/process/process_switches.h"
#include "gtest/gtest.h"

namespace engine {
namespace {

// Generous: a loaded machine may be slow to start a sanitised binary.
constexpr int kWaitMs = 60000;

// Collects until read() returns 0 or an error. On a pipe or socket the 0 comes only once no
// process holds the other end for writing, so the launcher must have dropped the parent's copies
// of the child's ends, or this would block forever.
std::string ReadAll(int fd) {
  std::string out;
  char buffer[4096];
  ssize_t n;
  while ((n = read(fd, buffer, sizeof(buffer))) > 0)
    out.append(buffer, size_t(n));
  return out;
}

// Runs `loop` until it quits; gives up (failing the test) at the deadline.
[[nodiscard]] bool RunWithDeadline(RunLoop& loop) {
  const bool quit_by_itself = test::RunLoopUntilQuitOrDeadline(
      loop, TimeDelta::FromMilliseconds(kWaitMs));
  EXPECT_TRUE(quit_by_itself) << "gave up waiting after " << kWaitMs << " ms";
  return quit_by_itself;
}

// A failed launch records a test failure with the launcher's reason and yields an empty
// LaunchedChild. Its pidfd is invalid, so WaitForExit returns std::nullopt at once instead of
// blocking, and a caller that asserts on the result stops there.
LaunchedChild Launch(LaunchOptions options) {
  std::string error;
  std::optional<LaunchedChild> child =
      LaunchChildProcess(std::move(options), &error);
  EXPECT_TRUE(child) << error;
  return child ? std::move(*child) : LaunchedChild();
}

// Each role becomes the child's --type switch, and the info from WaitForExit is checked field by
// field. An exit fills only exit_code and a signal fills only signal, so the other one is expected
// to be 0.
TEST(ChildProcessLauncherTest, ExitStatusesMapToTerminationStatuses) {
  struct Case {
    const char* role;
    std::vector<std::string> switches;
    // 0 means that no signal is sent and the child ends by itself.
    int signal_to_send;
    TerminationStatus status;
    // The fixed number and name pages and utility processes report.
    int number;
    const char* name;
    int exit_code;
    int signal;
  };
  // SIGKILL and SIGTERM both end the sleeping child from outside, yet only SIGKILL counts as
  // killed. SIGTERM takes the default branch of TerminationInfoFromWaitResult and becomes an
  // abnormal exit with exit_code 0 and signal SIGTERM.
  const Case cases[] = {
      {"exit",
       {"--code=0"},
       0,
       TerminationStatus::kNormalExit,
       0,
       "clean-exit",
       0,
       0},
      {"exit",
       {"--code=3"},
       0,
       TerminationStatus::kAbnormalExit,
       1,
       "abnormal-exit",
       3,
       0},
      {"segv", {}, 0, TerminationStatus::kCrashed, 3, "crashed", 0, SIGSEGV},
      {"sleep",
       {},
       SIGKILL,
       TerminationStatus::kKilled,
       2,
       "killed",
       0,
       SIGKILL},
      {"sleep",
       {},
       SIGTERM,
       TerminationStatus::kAbnormalExit,
       1,
       "abnormal-exit",
       0,
       SIGTERM},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.role) + " " + c.name);
    LaunchOptions options;
    options.process_type = c.role;
    options.switches = c.switches;
    LaunchedChild child = Launch(std::move(options));
    // The signal may arrive before the child has run any code of its own. The launcher resets the
    // mask and dispositions, so an early SIGTERM still has its default effect.
    if (c.signal_to_send) {
      EXPECT_TRUE(child.process.SendSignal(c.signal_to_send));
    }
    std::optional<TerminationInfo> info = child.process.WaitForExit(kWaitMs);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->status, c.status) << TerminationStatusName(info->status);
    EXPECT_EQ(static_cast<int>(info->status), c.number);
    EXPECT_EQ(TerminationStatusName(info->status), c.name);
    EXPECT_EQ(info->exit_code, c.exit_code);
    EXPECT_EQ(info->signal, c.signal);
  }
}

TEST(ChildProcessLauncherTest,
     ChildGetsSwitchesEnvironmentStdioAndTheIpcSocket) {
  int sockets[2];
  // Both ends are close-on-exec. The child gets its end only through the launcher's dup2 to
  // descriptor 3, which clears the flag on the copy.
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets), 0);
  ScopedFd parent_end(sockets[0]);
  setenv("VORNELLE_TEST_KEPT", "kept", 1);
  setenv("VORNELLE_TEST_REMOVED", "removed", 1);

  LaunchOptions options;
  options.process_type = "report";
  options.switches = {
      "--print-env=VORNELLE_TEST_KEPT,VORNELLE_TEST_REMOVED,VORNELLE_TEST_SET",
      "--flag"};
  // The space shows that no shell splits the argument, and the trailing "--" must arrive as
  // ordinary text after the switches.
  options.arguments = {"plain argument", "--"};
  // KEPT is not listed here and so must be inherited, REMOVED is taken out of the copied
  // environment, and SET exists only in the child.
  options.environment = {{"VORNELLE_TEST_REMOVED", std::nullopt},
                         {"VORNELLE_TEST_SET", "new value"}};
  options.stdin_mode = StdioMode::kPipe;
  options.stdout_mode = StdioMode::kPipe;
  options.stderr_mode = StdioMode::kPipe;
  // Ownership of the child's end moves into the options and on into LaunchChildProcess, which
  // leaves no copy in the parent. The read of parent_end below depends on this to see the end of
  // the stream.
  options.ipc_fd.reset(sockets[1]);
  LaunchedChild child = Launch(std::move(options));
  unsetenv("VORNELLE_TEST_KEPT");
  unsetenv("VORNELLE_TEST_REMOVED");

  // Five bytes fit in the pipe's buffer, so the write does not wait for the child. The write end
  // must be closed before stdout is read: a child reading stdin to its end would otherwise wait
  // for the parent while the parent waits for it.
  ASSERT_EQ(write(child.stdin_write.get(), "typed", 5), 5);
  child.stdin_write.reset();
  // Reading one stream to its end before the other works because the child writes only a few bytes
  // to stderr. Output larger than the pipe's buffer would block the child there and keep stdout
  // open.
  std::string out = ReadAll(child.stdout_read.get());
  EXPECT_EQ(ReadAll(child.stderr_read.get()), "to stderr");
  // The newline is part of each match: "EXTRA_FDS:\n" is found only if no descriptor number
  // follows the colon, and "--engine-ipc-fd=3\n" does not match 30. The order of the lines is not
  // checked.
  const char* expected_lines[] = {
      "ARG:--type=report\n",
      "ARG:--engine-ipc-fd=3\n",
      "ARG:--flag\n",
      "ARG:plain argument\n",
      "ARG:--\n",
      "ENV:VORNELLE_TEST_KEPT=kept\n",
      "ENV:VORNELLE_TEST_REMOVED=<unset>\n",
      "ENV:VORNELLE_TEST_SET=new value\n",
      "STDIN:typed\n",
      "IPC:yes\n",
      "EXTRA_FDS:\n",
  };
  for (const char* line : expected_lines)
    EXPECT_NE(out.find(line), std::string::npos) << line << " missing from\n"
                                                 << out;
  EXPECT_EQ(ReadAll(parent_end.get()), "hello from the child");
  std::optional<TerminationInfo> info = child.process.WaitForExit(kWaitMs);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->status, TerminationStatus::kNormalExit);
}

// The variable is set in the parent, so only clear_environment can explain its absence in the
// child. /dev/null gives end of file at once, hence the empty STDIN line, and without an ipc_fd no
// IPC switch is passed.
TEST(ChildProcessLauncherTest,
     NullStdinReadsNothingAndClearedEnvironmentIsEmpty) {
  setenv("VORNELLE_TEST_KEPT", "kept", 1);
  LaunchOptions options;
  options.process_type = "report";
  options.switches = {"--print-env=VORNELLE_TEST_KEPT"};
  options.clear_environment = true;
  options.stdin_mode = StdioMode::kNull;
  options.stdout_mode = StdioMode::kPipe;
  options.stderr_mode = StdioMode::kNull;
  LaunchedChild child = Launch(std::move(options));
  unsetenv("VORNELLE_TEST_KEPT");
  std::string out = ReadAll(child.stdout_read.get());
  EXPECT_NE(out.find("ENV:VORNELLE_TEST_KEPT=<unset>\n"), std::string::npos)
      << out;
  EXPECT_NE(out.find("STDIN:\n"), std::string::npos) << out;
  EXPECT_NE(out.find("IPC:no\n"), std::string::npos) << out;
  // kNull opens /dev/null in the child and creates no pipe, so the parent has no end to hold.
  EXPECT_FALSE(child.stderr_read.is_valid());
  ASSERT_TRUE(child.process.WaitForExit(kWaitMs));
}

// Another thread changes the environment through ProcessEnvironment, as
// script writes to process.env do, while children are launched: each child
// gets one of the values whole, the variables nobody touches, and (under
// ThreadSanitizer) no race is reported.
TEST(ChildProcessLauncherTest, LaunchWhileAnotherThreadWritesTheEnvironment) {
  // The values differ in both length and letter, so a mixture of the two, or a truncated one,
  // matches neither search below.
  const std::string kFirst(200, 'a');
  const std::string kSecond(300, 'b');
  // Both variables are set before the writer starts, so even the first launch finds them.
  ASSERT_TRUE(ProcessEnvironment::Set("VORNELLE_TEST_STABLE", "stable"));
  ASSERT_TRUE(ProcessEnvironment::Set("VORNELLE_TEST_FLIP", kFirst));
  std::atomic<bool> launches_done{false};
  std::atomic<int> writes{0};
  std::thread writer([&] {
    // Bounded: stops when the launches are done or after this many rounds.
    for (int i = 0; i < 200000 && !launches_done.load(); ++i) {
      ProcessEnvironment::Set("VORNELLE_TEST_FLIP", i % 2 ? kSecond : kFirst);
      // Adding and removing variables makes the C library move the table.
      const std::string churn = "VORNELLE_TEST_CHURN_" + std::to_string(i % 64);
      // Multiples of 3 remove a variable and other rounds set one. As 3 and 64 share no factor,
      // each name gets both: VORNELLE_TEST_CHURN_1 is set in rounds 1 and 65 and removed in round
      // 129.
      if (i % 3)
        ProcessEnvironment::Set(churn, std::to_string(i));
      else
        ProcessEnvironment::Unset(churn);
      writes.fetch_add(1);
    }
  });
  for (int launch = 0; launch < 10; ++launch) {
    SCOPED_TRACE(launch);
    LaunchOptions options;
    options.process_type = "report";
    options.switches = {"--print-env=VORNELLE_TEST_STABLE,VORNELLE_TEST_FLIP"};
    options.stdin_mode = StdioMode::kNull;
    options.stdout_mode = StdioMode::kPipe;
    options.stderr_mode = StdioMode::kNull;
    LaunchedChild child = Launch(std::move(options));
    const std::string out = ReadAll(child.stdout_read.get());
    ASSERT_TRUE(child.process.WaitForExit(kWaitMs));
    EXPECT_NE(out.find("ENV:VORNELLE_TEST_STABLE=stable\n"), std::string::npos)
        << out;
    const bool first = out.find("ENV:VORNELLE_TEST_FLIP=" + kFirst + "\n") !=
                       std::string::npos;
    const bool second = out.find("ENV:VORNELLE_TEST_FLIP=" + kSecond + "\n") !=
                        std::string::npos;
    EXPECT_TRUE(first || second) << out;
  }
  // The flag must be set before join(), or the launches would be followed by a wait for all the
  // remaining rounds. The writer uses locals by reference, so it has to end before they do.
  launches_done.store(true);
  writer.join();
  // Without at least one write the launches would have raced with nothing.
  EXPECT_GT(writes.load(), 0);
  ProcessEnvironment::Unset("VORNELLE_TEST_STABLE");
  ProcessEnvironment::Unset("VORNELLE_TEST_FLIP");
  for (int i = 0; i < 64; ++i)
    ProcessEnvironment::Unset("VORNELLE_TEST_CHURN_" + std::to_string(i));
}

// Covers a missing file, a file that is not a program, and a directory. In each case exec fails in
// the child, posix_spawn returns that error, and the launcher puts the path into its message.
TEST(ChildProcessLauncherTest, ExecutableThatCannotRunIsALaunchFailure) {
  for (const char* path : {"/nonexistent/vornelle-child", "/dev/null", "/"}) {
    LaunchOptions options;
    options.executable = path;
    std::string error;
    EXPECT_FALSE(LaunchChildProcess(std::move(options), &error)) << path;
    EXPECT_NE(error.find(path), std::string::npos) << error;
  }
  // What the roads that launch children report for such a launch.
  const TerminationInfo launch_failed;
  EXPECT_EQ(launch_failed.status, TerminationStatus::kLaunchFailed);
  EXPECT_EQ(static_cast<int>(launch_failed.status), 7);
  EXPECT_EQ(TerminationStatusName(launch_failed.status), "launch-failed");
}

TEST(ChildProcessLauncherTest, ReapedChildIsNeverSignalledAgain) {
  LaunchOptions options;
  options.process_type = "sleep";
  LaunchedChild child = Launch(std::move(options));
  // Still running: waiting with a deadline gives no result and leaves it
  // running.
  EXPECT_FALSE(child.process.TryWait());
  // True means only that the signal was sent. The child stays unreaped until WaitForExit collects
  // it, which is what makes the later calls fail.
  EXPECT_TRUE(child.process.Kill());
  std::optional<TerminationInfo> info = child.process.WaitForExit(kWaitMs);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->status, TerminationStatus::kKilled);
  // The pid may now belong to anyone: no signal goes out, and the result stays.
  EXPECT_FALSE(child.process.Kill());
  EXPECT_FALSE(child.process.Terminate());
  // Both calls return the stored result without polling, so a zero timeout is enough.
  ASSERT_TRUE(child.process.WaitForExit(0));
  EXPECT_EQ(child.process.WaitForExit(0)->status, TerminationStatus::kKilled);
}

TEST(ChildExitWatcherTest, ReportsTheEndWithoutReaping) {
  test::TaskEnvironment task_environment;
  Thread io("IO");
  ASSERT_TRUE(io.StartWithOptions({.message_pump_type = MessagePumpType::kIO}));
  LaunchOptions options;
  options.process_type = "sleep";
  LaunchedChild child = Launch(std::move(options));

  // A watcher destroyed first never calls.
  {
    // This watches the same child that is killed further down, so a callback that outlived its
    // watcher would fire then and fail the test.
    ChildExitWatcher early(child.process, io.task_runner());
    ASSERT_TRUE(early.Start(
        BindOnce([] { ADD_FAILURE() << "destroyed watcher called"; })));
  }
  ChildExitWatcher watcher(child.process, io.task_runner());
  RunLoop exited;
  ASSERT_TRUE(watcher.Start(exited.QuitClosure()));
  // The owner still holds the handle: it terminates the child and reads the
  // status itself.
  EXPECT_TRUE(child.process.Kill());
  ASSERT_TRUE(RunWithDeadline(exited));
  // TryWait shows that the watcher left the child unreaped. Had it reaped the child, waitid would
  // fail with ECHILD and the status would be kAbnormalExit instead of kKilled.
  std::optional<TerminationInfo> info = child.process.TryWait();
  ASSERT_TRUE(info);
  EXPECT_EQ(info->status, TerminationStatus::kKilled);
  io.Stop();
}

TEST(ProcessSwitchesTest, FindsSwitchesBeforeTheEndMarker) {
  // "--typeless" must not match a search for "type", "plain" must not end the switches, and
  // "--after" lies behind the "--" that does.
  const char* argv[] = {"exe",      "--type=renderer", "--bare",
                        "plain",    "--typeless=1",    "--",
                        "--after=1"};
  const int argc = 7;
  EXPECT_EQ(FindSwitchInArgv(argc, argv, "type"), "renderer");
  // A bare switch gives an empty string, which callers can tell from the std::nullopt of an absent
  // one.
  EXPECT_EQ(FindSwitchInArgv(argc, argv, "bare"), "");
  EXPECT_EQ(FindSwitchInArgv(argc, argv, "typeless"), "1");
  EXPECT_EQ(FindSwitchInArgv(argc, argv, "after"), std::nullopt);
  EXPECT_EQ(FindSwitchInArgv(argc, argv, "missing"), std::nullopt);

  // The IPC switch must name an open socket.
  int sockets[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sockets), 0);
  // The bad values below fail at different checks: "x" is no number, -1 is negative, 99999 is not
  // expected to be open, and 0 counts on standard input not being a socket.
  std::string good = "--engine-ipc-fd=" + std::to_string(sockets[1]);
  for (const char* bad :
       {"--engine-ipc-fd=x", "--engine-ipc-fd=-1", "--engine-ipc-fd=0",
        "--engine-ipc-fd=99999", "--engine-ipc-fd="}) {
    const char* bad_argv[] = {"exe", bad};
    EXPECT_FALSE(TakeInheritedIpcFd(2, bad_argv).is_valid()) << bad;
  }
  const char* good_argv[] = {"exe", good.c_str()};
  ScopedFd taken = TakeInheritedIpcFd(2, good_argv);
  EXPECT_EQ(taken.get(), sockets[1]);
  // Only the first end is closed by hand; `taken` owns the second and closes it.
  close(sockets[0]);
}

}  // namespace
}  // namespace engine

// The executable started as each child process kind: the main delegate's
// hooks for the kind (resources for the locale, crash reporting, the kind's
// client) run and the child ends cleanly once its main process has gone; a
// child without a channel fails.
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "engine/base/scoped_temp_dir.h"
#include "gtest/gtest.h"

extern char** environ;

namespace vornelle {
namespace {

// The exit code of the executable run with |arguments|, or -1000 when it did
// not exit normally. With |channel|, the child gets a channel at descriptor 3
// whose main-process end is already closed: it starts, sees the disconnect
// and ends.
int RunExecutable(const std::vector<std::string>& arguments,
                  const std::string& dump_directory,
                  bool channel = true) {
  std::vector<std::string> storage = {VORNELLE_EXECUTABLE_PATH};
  storage.insert(storage.end(), arguments.begin(), arguments.end());
  int sockets[2] = {-1, -1};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (channel) {
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets) != 0)
      return -1000;
    close(sockets[0]);
    posix_spawn_file_actions_adddup2(&actions, sockets[1], 3);
    storage.push_back("--engine-ipc-fd=3");
  }
  std::vector<char*> argv;
  for (std::string& argument : storage)
    argv.push_back(argument.data());
  argv.push_back(nullptr);

  // Crash reports of these children, if any, stay in the test's directory.
  std::vector<std::string> environment = {"VORNELLE_CRASH_DUMPDIR=" +
                                          dump_directory};
  for (char** entry = environ; *entry; ++entry)
    environment.emplace_back(*entry);
  std::vector<char*> envp;
  for (std::string& entry : environment)
    envp.push_back(entry.data());
  envp.push_back(nullptr);

  pid_t pid = 0;
  int spawned =
      posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (sockets[1] >= 0)
    close(sockets[1]);
  if (spawned != 0)
    return -1000;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
    return -1000;
  return WEXITSTATUS(status);
}

TEST(ChildProcessStartTest, EachKindStartsWithItsClientAndEnds) {
  engine::ScopedTempDir dumps;
  ASSERT_TRUE(dumps.CreateUniqueTempDir());
  const std::vector<std::vector<std::string>> kCommandLines = {
      {"--type=renderer", "--lang=fr"},
      {"--type=renderer", "--no-sandbox", "--lang=\xff\xfe"},
      {"--type=utility", "--lang=", "--standard-schemes=app, ,x",
       "--enable-features=not a feature"},
      {"--type=utility"},
      {"--type=gpu-process"},
  };
  for (const std::vector<std::string>& arguments : kCommandLines) {
    SCOPED_TRACE(arguments[0] + " " +
                 (arguments.size() > 1 ? arguments[1] : std::string()));
    EXPECT_EQ(RunExecutable(arguments, dumps.GetPath().value()), 0);
  }
  for (const char* type :
       {"--type=renderer", "--type=utility", "--type=gpu-process"}) {
    SCOPED_TRACE(std::string(type) + " without a channel");
    EXPECT_EQ(RunExecutable({type}, dumps.GetPath().value(), /*channel=*/false),
              2);
  }
}

}  // namespace
}  // namespace vornelle

// The executable started as each child process kind: the main delegate's
// hooks for the kind (resources for the locale, crash reporting, the kind's
// client) run and the child ends cleanly.
#include <spawn.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include "engine/base/scoped_temp_dir.h"
#include "gtest/gtest.h"

extern char** environ;

namespace vornelle {
namespace {

// The exit code of the executable run with |arguments|, or -1000 when it did
// not exit normally.
int RunExecutable(const std::vector<std::string>& arguments,
                  const std::string& dump_directory) {
  std::vector<std::string> storage = {VORNELLE_EXECUTABLE_PATH};
  storage.insert(storage.end(), arguments.begin(), arguments.end());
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
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()) !=
      0) {
    return -1000;
  }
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
}

}  // namespace
}  // namespace vornelle

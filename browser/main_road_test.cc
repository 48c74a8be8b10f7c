// The main road through the executable: `vornelle` runs a main script that
// does nothing, reaches the main loop, finishes launching (the user-data
// directory exists) and, when the remote-debugging client closes its pipe,
// quits through the lifecycle and exits with the held exit code (the
// application's process.exitCode when it set one).
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "engine/base/file_util.h"
#include "engine/base/native_path.h"
#include "engine/base/scoped_temp_dir.h"
#include "gtest/gtest.h"

extern char** environ;

namespace vornelle {
namespace {

// Only a hung process waits this long.
constexpr int kWatchdogMs = 120'000;

// Reads `fd` until `wanted` has been seen or the stream ends; everything
// read comes back.
std::string ReadUntil(int fd, const std::string& wanted) {
  std::string text;
  char buffer[4096];
  while (text.find(wanted) == std::string::npos) {
    pollfd entry = {fd, POLLIN, 0};
    if (poll(&entry, 1, kWatchdogMs) <= 0)
      break;
    const ssize_t n = read(fd, buffer, sizeof(buffer));
    if (n <= 0)
      break;
    text.append(buffer, static_cast<size_t>(n));
  }
  return text;
}

class MainRoadTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(config_home_.CreateUniqueTempDir()); }

  // Starts the executable on `script` with `switches`, giving it the
  // remote-debugging pipe as descriptors 3 and 4 and a pipe as stdout.
  // `config_home` stands for the user's configuration directory.
  void Start(const std::string& script,
             std::vector<std::string> switches,
             const engine::NativePath& config_home) {
    int to_child[2], from_child[2], output[2];
    ASSERT_EQ(pipe2(to_child, O_CLOEXEC), 0);
    ASSERT_EQ(pipe2(from_child, O_CLOEXEC), 0);
    ASSERT_EQ(pipe2(output, O_CLOEXEC), 0);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, output[1], 1);
    posix_spawn_file_actions_adddup2(&actions, to_child[0], 3);
    posix_spawn_file_actions_adddup2(&actions, from_child[1], 4);

    std::vector<std::string> arguments = {VORNELLE_EXECUTABLE_PATH, script};
    arguments.insert(arguments.end(), switches.begin(), switches.end());
    std::vector<char*> argv;
    for (std::string& argument : arguments)
      argv.push_back(argument.data());
    argv.push_back(nullptr);

    std::vector<std::string> environment;
    for (char** variable = environ; *variable; ++variable) {
      const std::string text = *variable;
      if (text.rfind("XDG_CONFIG_HOME=", 0) != 0)
        environment.push_back(text);
    }
    environment.push_back("XDG_CONFIG_HOME=" + config_home.value());
    std::vector<char*> envp;
    for (std::string& variable : environment)
      envp.push_back(variable.data());
    envp.push_back(nullptr);

    ASSERT_EQ(posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(),
                          envp.data()),
              0);
    posix_spawn_file_actions_destroy(&actions);
    close(to_child[0]);
    close(from_child[1]);
    close(output[1]);
    pipe_to_child_ = to_child[1];
    pipe_from_child_ = from_child[0];
    output_ = output[0];
  }

  // Waits for the child; its exit code, or -1 when it did not exit normally.
  int WaitForExit() {
    int status = 0;
    if (waitpid(pid_, &status, 0) != pid_)
      return -1;
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  void CloseDescriptors() {
    for (int* fd : {&pipe_to_child_, &pipe_from_child_, &output_}) {
      if (*fd >= 0)
        close(*fd);
      *fd = -1;
    }
  }

  void TearDown() override {
    CloseDescriptors();
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }

  static std::string AppScript(const std::string& name) {
    return std::string(VORNELLE_SOURCE_DIR) + "/test/apps/" + name + "/main.js";
  }

  engine::ScopedTempDir config_home_;
  pid_t pid_ = -1;
  int pipe_to_child_ = -1;
  int pipe_from_child_ = -1;
  int output_ = -1;
};

TEST_F(MainRoadTest, ReachesTheMainLoopAndQuitsWhenTheDebuggingPipeCloses) {
  // Each app does nothing of its own once its main script has run. The
  // rejection nobody handled leaves its code as process.exitCode, which the
  // quit ends the process with.
  const struct {
    const char* app;
    int exit_code;
  } kCases[] = {{"main_loop", 0}, {"unhandled_rejection", 1}};
  for (const auto& [app, exit_code] : kCases) {
    SCOPED_TRACE(app);
    const engine::NativePath config_home = config_home_.GetPath().Append(app);
    Start(AppScript(app), {"--remote-debugging-pipe"}, config_home);
    const std::string seen = ReadUntil(output_, "main loop running\n");
    ASSERT_NE(seen.find("main loop running\n"), std::string::npos) << seen;

    // What the client sends is read (and dropped) until it closes its end.
    ASSERT_EQ(write(pipe_to_child_, "{\"id\":1}", 9), 9);
    CloseDescriptors();
    EXPECT_EQ(WaitForExit(), exit_code);
    // Launching finished: the user-data directory was made.
    EXPECT_TRUE(engine::DirectoryExists(config_home.Append("Vornelle")));
  }
}

}  // namespace
}  // namespace vornelle

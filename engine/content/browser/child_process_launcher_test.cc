// ChildProcessLauncher: the browser client's switches reach the spawned child.
// The child is /bin/echo, which prints the command line it was given.
#include "engine/content/browser/child_process_launcher.h"

#include <unistd.h>

#include <string>
#include <vector>

#include "engine/base/command_line.h"
#include "engine/content/common/content_browser_client.h"
#include "engine/content/common/content_client.h"
#include "gtest/gtest.h"

namespace engine {
namespace {

// Generous: the machine may be loaded.
constexpr int kExitWaitMs = 60000;

class SwitchAddingClient : public ContentBrowserClient {
 public:
  void AppendExtraCommandLineSwitches(ProcessCommandLine* command_line,
                                      int child_process_id) override {
    seen.push_back(command_line->GetSwitchValueASCII("type") + " " +
                   std::to_string(child_process_id));
    command_line->AppendSwitchASCII("embedder-child-id",
                                    std::to_string(child_process_id));
    command_line->AppendSwitch("embedder-flag");
    // The type and the channel's descriptor stay the launcher's.
    command_line->AppendSwitchASCII("type", "other");
    command_line->AppendSwitchASCII("engine-ipc-fd", "9");
  }
  std::vector<std::string> seen;
};

LaunchOptions EchoOptions() {
  LaunchOptions options;
  options.executable = "/bin/echo";
  options.process_type = "renderer";
  options.switches = {"--lang=fr"};
  options.arguments = {"page"};
  options.stdout_mode = StdioMode::kPipe;
  return options;
}

// What the child printed: its arguments.
std::string RunAndRead(std::optional<LaunchedChild> child) {
  EXPECT_TRUE(child);
  if (!child)
    return std::string();
  std::string out;
  char buffer[256];
  ssize_t n;
  while ((n = read(child->stdout_read.get(), buffer, sizeof(buffer))) > 0)
    out.append(buffer, size_t(n));
  EXPECT_TRUE(child->process.WaitForExit(kExitWaitMs));
  return out;
}

TEST(ChildProcessLauncherTest, BrowserClientAddsSwitchesBeforeEachSpawn) {
  SwitchAddingClient client;
  ContentClient content;
  ContentClientInitializer::SetBrowser(&content, &client);
  SetContentClient(&content);
  int first = ChildProcessLauncher::AllocateChildProcessId();
  int second = ChildProcessLauncher::AllocateChildProcessId();
  EXPECT_NE(first, second);
  std::string error;
  for (int id : {first, second}) {
    SCOPED_TRACE(id);
    EXPECT_EQ(
        RunAndRead(ChildProcessLauncher::Launch(EchoOptions(), id, &error)),
        "--type=renderer --lang=fr --embedder-child-id=" + std::to_string(id) +
            " --embedder-flag page\n")
        << error;
  }
  EXPECT_EQ(client.seen,
            (std::vector<std::string>{"renderer " + std::to_string(first),
                                      "renderer " + std::to_string(second)}));
  SetContentClient(nullptr);

  // Without a browser client the line is the launcher's alone.
  EXPECT_EQ(
      RunAndRead(ChildProcessLauncher::Launch(EchoOptions(), first, &error)),
      "--type=renderer --lang=fr page\n")
      << error;
}

}  // namespace
}  // namespace engine

// Switches from the browser client, then the spawn.
#include "engine/content/browser/child_process_launcher.h"

#include <atomic>
#include <string_view>
#include <vector>

#include "engine/base/command_line.h"
#include "engine/content/common/content_browser_client.h"
#include "engine/content/common/content_client.h"
#include "engine/process/process_switches.h"

namespace engine {

namespace {

std::atomic<int> g_next_child_process_id{1};

// The name of the switch `arg` ("--name" or "--name=value").
std::string_view SwitchName(std::string_view arg) {
  arg.remove_prefix(2);
  return arg.substr(0, arg.find('='));
}

}  // namespace

// static
int ChildProcessLauncher::AllocateChildProcessId() {
  return g_next_child_process_id.fetch_add(1, std::memory_order_relaxed);
}

// static
std::optional<LaunchedChild> ChildProcessLauncher::Launch(LaunchOptions options,
                                                          int child_process_id,
                                                          std::string* error) {
  ContentClient* content = GetContentClient();
  return LaunchWithClient(content ? content->browser() : nullptr,
                          std::move(options), child_process_id, error);
}

// static
std::optional<LaunchedChild> ChildProcessLauncher::LaunchWithClient(
    ContentBrowserClient* client,
    LaunchOptions options,
    int child_process_id,
    std::string* error) {
  if (client) {
    // The line as the child will see it, less the channel's descriptor (set
    // at the spawn) and the plain arguments (which stay last).
    ProcessCommandLine::StringVector argv = {
        options.executable.empty() ? std::string("child") : options.executable};
    if (!options.process_type.empty())
      argv.push_back("--" + std::string(kProcessTypeSwitch) + "=" +
                     options.process_type);
    argv.insert(argv.end(), options.switches.begin(), options.switches.end());
    ProcessCommandLine command_line(argv);
    client->AppendExtraCommandLineSwitches(&command_line, child_process_id);

    std::vector<std::string> switches;
    const ProcessCommandLine::StringVector& out = command_line.argv();
    for (size_t i = 1; i < out.size() && out[i] != "--"; ++i) {
      std::string_view arg = out[i];
      if (arg.size() <= 2 || arg.substr(0, 2) != "--")
        continue;  // a plain argument: among GetArgs() below
      std::string_view name = SwitchName(arg);
      if (name == kProcessTypeSwitch || name == kIpcFdSwitch)
        continue;
      switches.push_back(out[i]);
    }
    options.switches = std::move(switches);
    for (std::string& arg : command_line.GetArgs())
      options.arguments.push_back(std::move(arg));
  }
  return LaunchChildProcess(std::move(options), error);
}

}  // namespace engine

// AppProcessHooks: what the script objects of the main process need of the
// process start-up layer (app/), which browser/ cannot link: starting the
// relauncher, the switch that sandboxes renderers, and the crash-reporter
// client.
#ifndef BROWSER_APP_PROCESS_HOOKS_H_
#define BROWSER_APP_PROCESS_HOOKS_H_

#include <map>
#include <string>
#include <vector>

namespace engine {
class ProcessCommandLine;
}

namespace vornelle {

// What the crash-reporter module starts crash reporting with.
struct CrashReporterStartOptions {
  std::string submit_url;
  bool upload = true;
  bool rate_limit = false;
  bool compress = true;
  // Annotations of every report of this process.
  std::map<std::string, std::string> global_parameters;
};

struct AppProcessHooks {
  // Starts the relauncher for |arguments| (the application's command line,
  // program first); true when it was started. Main process, UI thread.
  bool (*relaunch)(const std::vector<std::string>& arguments) = nullptr;
  // The switch (without its dashes) that asks for sandboxed renderers.
  const char* sandbox_switch = nullptr;
  // Configures the process's crash-reporter client with |options| and starts
  // crash reporting in this, the main, process; false when the engine's
  // reporting did not start (the reason is logged).
  bool (*start_crash_reporting)(const CrashReporterStartOptions& options) =
      nullptr;
  // The client's upload consent.
  void (*set_crash_upload_consent)(bool consent) = nullptr;
  bool (*get_crash_upload_consent)() = nullptr;
  // Gives a child's command line what its crash reporting needs of the main
  // process's (the global parameters, once reporting started). Main process,
  // UI thread, before every child launch.
  void (*append_child_crash_switches)(engine::ProcessCommandLine* line) =
      nullptr;
};

// The main delegate installs its hooks at start-up (not owned; they must
// outlive the process's script); null removes them. Without hooks the
// application object cannot relaunch or switch the sandbox on.
void SetAppProcessHooks(const AppProcessHooks* hooks);
const AppProcessHooks* GetAppProcessHooks();

}  // namespace vornelle

#endif  // BROWSER_APP_PROCESS_HOOKS_H_

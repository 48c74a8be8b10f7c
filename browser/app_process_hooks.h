// AppProcessHooks: what the application object needs of the process start-up
// layer (app/), which browser/ cannot link: starting the relauncher, and the
// switch that sandboxes renderers.
#ifndef BROWSER_APP_PROCESS_HOOKS_H_
#define BROWSER_APP_PROCESS_HOOKS_H_

#include <string>
#include <vector>

namespace vornelle {

struct AppProcessHooks {
  // Starts the relauncher for |arguments| (the application's command line,
  // program first); true when it was started. Main process, UI thread.
  bool (*relaunch)(const std::vector<std::string>& arguments) = nullptr;
  // The switch (without its dashes) that asks for sandboxed renderers.
  const char* sandbox_switch = nullptr;
};

// The main delegate installs its hooks at start-up (not owned; they must
// outlive the process's script); null removes them. Without hooks the
// application object cannot relaunch or switch the sandbox on.
void SetAppProcessHooks(const AppProcessHooks* hooks);
const AppProcessHooks* GetAppProcessHooks();

}  // namespace vornelle

#endif  // BROWSER_APP_PROCESS_HOOKS_H_

// The pages' runtime preferences as the renderer's command line gives them.
#include "renderer/renderer_web_preferences.h"

#include <optional>

#include "common/renderer_preference_switches.h"
#include "engine/base/command_line.h"

namespace vornelle {
namespace {

// The optional is allocated once and never deleted, so no destructor runs at process exit and the
// references handed out stay valid. An empty optional means the preferences have not been read
// yet.
std::optional<RendererWebPreferences>& Current() {
  static std::optional<RendererWebPreferences>* current =
      new std::optional<RendererWebPreferences>();
  return *current;
}

}  // namespace

// static
RendererWebPreferences RendererWebPreferences::FromCommandLine(
    const engine::ProcessCommandLine& command_line) {
  RendererWebPreferences preferences;
  preferences.context_isolation =
      command_line.HasSwitch(kContextIsolationSwitch);
  preferences.node_integration = command_line.HasSwitch(kNodeIntegrationSwitch);
  preferences.node_integration_in_subframes =
      command_line.HasSwitch(kNodeIntegrationInSubFramesSwitch);
  preferences.guest_view_tag = command_line.HasSwitch(kGuestViewTagSwitch);
  const std::string list =
      command_line.GetSwitchValueNative(kPreloadScriptsSwitch);
  size_t start = 0;
  // The bound is inclusive so that the end of the list closes the last item. An empty list takes
  // one pass: `end` is 0, the empty item is dropped and `start` becomes 1, which ends the loop.
  while (start <= list.size()) {
    size_t end = list.find(kPreloadPathSeparator, start);
    if (end == std::string::npos)
      end = list.size();
    std::string path = list.substr(start, end - start);
    if (!path.empty() && path[0] == '/')
      preferences.preload_paths.push_back(std::move(path));
    start = end + 1;
  }
  return preferences;
}

// static
const RendererWebPreferences& RendererWebPreferences::Get() {
  std::optional<RendererWebPreferences>& current = Current();
  // The first call settles the value. Defaults taken because the command line was not initialized
  // yet are kept too, so a later initialization is not picked up.
  if (!current) {
    current =
        engine::ProcessCommandLine::InitializedForCurrentProcess()
            ? FromCommandLine(*engine::ProcessCommandLine::ForCurrentProcess())
            : RendererWebPreferences();
  }
  return *current;
}

// static
void RendererWebPreferences::SetForTesting(
    const RendererWebPreferences& preferences) {
  Current() = preferences;
}

}  // namespace vornelle

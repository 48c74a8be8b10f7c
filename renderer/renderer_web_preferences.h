// RendererWebPreferences: what the renderer clients read of their pages'
// runtime preferences (context isolation, Node, sub-frames, guest views and
// the preload scripts). The main process writes them as switches of the
// renderer's command line (common/renderer_preference_switches.h).
#ifndef RENDERER_RENDERER_WEB_PREFERENCES_H_
#define RENDERER_RENDERER_WEB_PREFERENCES_H_

#include <string>
#include <vector>

namespace engine {
class ProcessCommandLine;
}

namespace vornelle {

struct RendererWebPreferences {
  bool context_isolation = false;
  bool node_integration = false;
  bool node_integration_in_subframes = false;
  bool guest_view_tag = false;
  // Absolute paths only: a relative one is dropped.
  std::vector<std::string> preload_paths;

  static RendererWebPreferences FromCommandLine(
      const engine::ProcessCommandLine& command_line);
  // The current process's (read once; the defaults when it has no command
  // line). Main thread.
  static const RendererWebPreferences& Get();
  // Tests: replaces what Get() answers.
  static void SetForTesting(const RendererWebPreferences& preferences);
};

}  // namespace vornelle

#endif  // RENDERER_RENDERER_WEB_PREFERENCES_H_

// The main process's list of internal plugins.
#include "engine/content/browser/plugin_service.h"

#include <utility>

namespace engine {

// Keeps one ordered plugin list in a process-wide object; registration stores a copy of the
// caller's entry at either end of it.
PluginService::PluginService() = default;
PluginService::~PluginService() = default;

// static
PluginService* PluginService::GetInstance() {
  static PluginService* const instance = new PluginService();
  return instance;
}

void PluginService::RefreshPlugins() {}

void PluginService::RegisterInternalPlugin(const ContentPluginInfo& plugin,
                                           bool add_at_beginning) {
  // Works on a copy because the flag is forced on, whatever the caller had set.
  ContentPluginInfo internal = plugin;
  internal.is_internal = true;
  if (add_at_beginning)
    internal_plugins_.insert(internal_plugins_.begin(), std::move(internal));
  else
    internal_plugins_.push_back(std::move(internal));
}

}  // namespace engine

// PluginService: the main process's list of plugins pages may embed (the
// built-in ones the embedder registers; plugins on disk are never loaded).
#ifndef ENGINE_CONTENT_BROWSER_PLUGIN_SERVICE_H_
#define ENGINE_CONTENT_BROWSER_PLUGIN_SERVICE_H_

#include <vector>

#include "engine/content/common/content_plugin_info.h"

namespace engine {

// Process-wide, created on first use and never destroyed. UI thread.
class PluginService {
 public:
  static PluginService* GetInstance();

  PluginService(const PluginService&) = delete;
  PluginService& operator=(const PluginService&) = delete;

  // Forgets the list so that it is built again on next use (there is
  // nothing to rebuild from: only registered plugins are listed).
  void RefreshPlugins();
  // Adds `plugin` as an internal plugin, at the front of the list or at its
  // end.
  void RegisterInternalPlugin(const ContentPluginInfo& plugin,
                              bool add_at_beginning);
  const std::vector<ContentPluginInfo>& GetInternalPlugins() const {
    return internal_plugins_;
  }

 private:
  PluginService();
  ~PluginService();

  std::vector<ContentPluginInfo> internal_plugins_;
};

}  // namespace engine

#endif  // ENGINE_CONTENT_BROWSER_PLUGIN_SERVICE_H_

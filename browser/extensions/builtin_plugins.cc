// The runtime's built-in plugins (none yet).
#include "browser/extensions/builtin_plugins.h"

namespace vornelle {

void ListBuiltInPlugins(std::vector<engine::ContentPluginInfo>* plugins) {}

}  // namespace vornelle

// The plugins the runtime builds in (the document viewer, once it exists).
#ifndef BROWSER_EXTENSIONS_BUILTIN_PLUGINS_H_
#define BROWSER_EXTENSIONS_BUILTIN_PLUGINS_H_

#include <vector>

#include "engine/content/common/content_plugin_info.h"

namespace vornelle {

// Appends the runtime's built-in plugin records to `plugins` (none yet).
void ListBuiltInPlugins(std::vector<engine::ContentPluginInfo>* plugins);

}  // namespace vornelle

#endif  // BROWSER_EXTENSIONS_BUILTIN_PLUGINS_H_

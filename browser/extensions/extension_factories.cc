// The runtime's extension factories (none yet).
#include "browser/extensions/extension_factories.h"

namespace vornelle {

void EnsureExtensionFactoriesBuilt() {}

}  // namespace vornelle

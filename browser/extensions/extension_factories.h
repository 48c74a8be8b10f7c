// The runtime's extension set-up step: builds the factories of the runtime's
// per-context extension services (none yet).
#ifndef BROWSER_EXTENSIONS_EXTENSION_FACTORIES_H_
#define BROWSER_EXTENSIONS_EXTENSION_FACTORIES_H_

namespace vornelle {

// Main process, UI thread, before the main loop runs; later calls do nothing.
void EnsureExtensionFactoriesBuilt();

}  // namespace vornelle

#endif  // BROWSER_EXTENSIONS_EXTENSION_FACTORIES_H_

// The registered extensions browser client and the layer's set-up step.
#include "engine/extensions/extensions_browser_client.h"
#include "engine/base/process_wide.h"

namespace engine {

namespace {
HookSlot<ExtensionsBrowserClient> g_client;
}  // namespace

// static
void ExtensionsBrowserClient::Set(ExtensionsBrowserClient* client) {
  g_client.Install(client);
}

// static
ExtensionsBrowserClient* ExtensionsBrowserClient::Get() {
  return g_client.Get();
}

void EnsureExtensionsLayerFactoriesBuilt() {}

}  // namespace engine

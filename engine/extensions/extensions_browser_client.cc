// The registered extensions browser client and the layer's set-up step.
#include "engine/extensions/extensions_browser_client.h"

namespace engine {

namespace {
ExtensionsBrowserClient* g_client = nullptr;
}  // namespace

// static
void ExtensionsBrowserClient::Set(ExtensionsBrowserClient* client) {
  g_client = client;
}

// static
ExtensionsBrowserClient* ExtensionsBrowserClient::Get() {
  return g_client;
}

void EnsureExtensionsLayerFactoriesBuilt() {}

}  // namespace engine

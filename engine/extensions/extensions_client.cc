// The registered extensions client.
#include "engine/extensions/extensions_client.h"
#include "engine/base/process_wide.h"

namespace engine {

namespace {
HookSlot<ExtensionsClient> g_client;
}  // namespace

// static
void ExtensionsClient::Set(ExtensionsClient* client) {
  g_client.Install(client);
}

// static
ExtensionsClient* ExtensionsClient::Get() {
  return g_client.Get();
}

}  // namespace engine

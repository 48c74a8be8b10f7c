// The registered extensions client.
#include "engine/extensions/extensions_client.h"

namespace engine {

namespace {
ExtensionsClient* g_client = nullptr;
}  // namespace

// static
void ExtensionsClient::Set(ExtensionsClient* client) {
  g_client = client;
}

// static
ExtensionsClient* ExtensionsClient::Get() {
  return g_client;
}

}  // namespace engine

// The runtime's extensions browser client (no extensions load yet).
#include "browser/extensions/embedder_extensions_browser_client.h"

namespace vornelle {

EmbedderExtensionsBrowserClient::EmbedderExtensionsBrowserClient() = default;
EmbedderExtensionsBrowserClient::~EmbedderExtensionsBrowserClient() = default;

}  // namespace vornelle

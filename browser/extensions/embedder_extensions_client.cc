// The runtime's extensions client (no extensions load yet).
#include "browser/extensions/embedder_extensions_client.h"

namespace vornelle {

EmbedderExtensionsClient::EmbedderExtensionsClient() = default;
EmbedderExtensionsClient::~EmbedderExtensionsClient() = default;

}  // namespace vornelle

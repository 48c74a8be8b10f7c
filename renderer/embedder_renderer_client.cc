// The renderer client with Node.
#include "renderer/embedder_renderer_client.h"

namespace vornelle {

EmbedderRendererClient::EmbedderRendererClient() = default;
EmbedderRendererClient::~EmbedderRendererClient() = default;

}  // namespace vornelle

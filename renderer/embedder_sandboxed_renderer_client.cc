// The sandboxed renderer client.
#include "renderer/embedder_sandboxed_renderer_client.h"

namespace vornelle {

EmbedderSandboxedRendererClient::EmbedderSandboxedRendererClient() = default;
EmbedderSandboxedRendererClient::~EmbedderSandboxedRendererClient() = default;

}  // namespace vornelle

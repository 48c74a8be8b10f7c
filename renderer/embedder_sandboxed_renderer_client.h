// EmbedderSandboxedRendererClient: the renderer client of sandboxed
// renderers, whose pages never get Node.
#ifndef RENDERER_EMBEDDER_SANDBOXED_RENDERER_CLIENT_H_
#define RENDERER_EMBEDDER_SANDBOXED_RENDERER_CLIENT_H_

#include "renderer/embedder_renderer_client_base.h"

namespace vornelle {

// Created by the main delegate for a sandboxed renderer.
class EmbedderSandboxedRendererClient final
    : public EmbedderRendererClientBase {
 public:
  EmbedderSandboxedRendererClient();
  ~EmbedderSandboxedRendererClient() override;
};

}  // namespace vornelle

#endif  // RENDERER_EMBEDDER_SANDBOXED_RENDERER_CLIENT_H_

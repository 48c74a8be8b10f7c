// EmbedderRendererClient: the renderer client of renderers whose pages may
// get Node.
#ifndef RENDERER_EMBEDDER_RENDERER_CLIENT_H_
#define RENDERER_EMBEDDER_RENDERER_CLIENT_H_

#include "renderer/embedder_renderer_client_base.h"

namespace vornelle {

// Created by the main delegate for a renderer that is not sandboxed.
class EmbedderRendererClient final : public EmbedderRendererClientBase {
 public:
  EmbedderRendererClient();
  ~EmbedderRendererClient() override;
};

}  // namespace vornelle

#endif  // RENDERER_EMBEDDER_RENDERER_CLIENT_H_

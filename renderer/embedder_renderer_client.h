// EmbedderRendererClient: the renderer client of renderers that are not
// sandboxed, whose pages may get Node. Each frame gets its frame observer;
// the Node environments of the pages' contexts come with the Node
// embedding of renderers, so for now no context of such a renderer is
// equipped (no runtime bundle, no preload).
#ifndef RENDERER_EMBEDDER_RENDERER_CLIENT_H_
#define RENDERER_EMBEDDER_RENDERER_CLIENT_H_

#include "renderer/embedder_renderer_client_base.h"

namespace vornelle {

// Created by the main delegate for a renderer that is not sandboxed.
class EmbedderRendererClient final : public EmbedderRendererClientBase {
 public:
  EmbedderRendererClient();
  ~EmbedderRendererClient() override;

  // EmbedderRendererClientBase:
  void OnFrameContextCreated(v8::Local<v8::Context> context,
                             engine::RendererFrame* frame) override;
  void OnFrameContextReleasing(v8::Local<v8::Context> context,
                               engine::RendererFrame* frame) override;
  // engine::ContentRendererClient:
  void RenderFrameCreated(engine::RendererFrame* frame) override;
};

}  // namespace vornelle

#endif  // RENDERER_EMBEDDER_RENDERER_CLIENT_H_

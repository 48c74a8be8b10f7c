// The renderer client of renderers that are not sandboxed.
#include "renderer/embedder_renderer_client.h"

#include "renderer/embedder_frame_observer.h"

namespace vornelle {

EmbedderRendererClient::EmbedderRendererClient() = default;
EmbedderRendererClient::~EmbedderRendererClient() = default;

void EmbedderRendererClient::RenderFrameCreated(engine::RendererFrame* frame) {
  new EmbedderFrameObserver(frame, this);
  EmbedderRendererClientBase::RenderFrameCreated(frame);
}

void EmbedderRendererClient::OnFrameContextCreated(
    v8::Local<v8::Context> context,
    engine::RendererFrame* frame) {}

void EmbedderRendererClient::OnFrameContextReleasing(
    v8::Local<v8::Context> context,
    engine::RendererFrame* frame) {}

}  // namespace vornelle

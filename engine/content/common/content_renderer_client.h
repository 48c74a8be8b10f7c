// ContentRendererClient: the embedder's say in a renderer process.
#ifndef ENGINE_CONTENT_COMMON_CONTENT_RENDERER_CLIENT_H_
#define ENGINE_CONTENT_COMMON_CONTENT_RENDERER_CLIENT_H_

namespace engine {

// Created by the main delegate in a renderer process and owned by it; called
// on the renderer's main thread. Its frame and script-context hooks come with
// the render thread's pages.
class ContentRendererClient {
 public:
  ContentRendererClient() = default;
  ContentRendererClient(const ContentRendererClient&) = delete;
  ContentRendererClient& operator=(const ContentRendererClient&) = delete;
  virtual ~ContentRendererClient() = default;

  // The renderer's channel runs; the main process has not yet been told the
  // renderer is ready.
  virtual void RenderThreadStarted() {}
};

}  // namespace engine

#endif  // ENGINE_CONTENT_COMMON_CONTENT_RENDERER_CLIENT_H_

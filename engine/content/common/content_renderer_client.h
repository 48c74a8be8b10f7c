// ContentRendererClient: the embedder's say in a renderer process.
#ifndef ENGINE_CONTENT_COMMON_CONTENT_RENDERER_CLIENT_H_
#define ENGINE_CONTENT_COMMON_CONTENT_RENDERER_CLIENT_H_

namespace engine {

// Created by the main delegate in a renderer process and owned by it. Its
// hooks (render thread start, frames, script contexts) come with the renderer
// main.
class ContentRendererClient {
 public:
  ContentRendererClient() = default;
  ContentRendererClient(const ContentRendererClient&) = delete;
  ContentRendererClient& operator=(const ContentRendererClient&) = delete;
  virtual ~ContentRendererClient() = default;
};

}  // namespace engine

#endif  // ENGINE_CONTENT_COMMON_CONTENT_RENDERER_CLIENT_H_

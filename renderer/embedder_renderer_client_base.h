// EmbedderRendererClientBase: what the renderer client with Node and the
// sandboxed renderer client share.
#ifndef RENDERER_EMBEDDER_RENDERER_CLIENT_BASE_H_
#define RENDERER_EMBEDDER_RENDERER_CLIENT_BASE_H_

#include "engine/content/common/content_renderer_client.h"

namespace vornelle {

// One per renderer process: the main delegate creates the kind the process's
// sandbox setting asks for and owns it. Created and destroyed on the
// renderer's main thread. The hooks of render threads, frames and script
// contexts are added with the renderer main.
class EmbedderRendererClientBase : public engine::ContentRendererClient {
 public:
  EmbedderRendererClientBase();
  EmbedderRendererClientBase(const EmbedderRendererClientBase&) = delete;
  EmbedderRendererClientBase& operator=(const EmbedderRendererClientBase&) =
      delete;
  ~EmbedderRendererClientBase() override;

  // The process's renderer client; null before it is constructed and after
  // it is destroyed. Main thread.
  static EmbedderRendererClientBase* Get();
};

}  // namespace vornelle

#endif  // RENDERER_EMBEDDER_RENDERER_CLIENT_BASE_H_

// EmbedderFrameObserver: turns a frame's script-context notifications into
// the renderer client's OnFrameContextCreated / OnFrameContextReleasing. It
// decides which world of the frame is the runtime's (999 for a
// context-isolated page, else 0), sets world 999 up and runs the
// isolated-world bundle, holds the bindings of a window opened by script
// back until its first real document, makes sure every page gets a
// main-world context, and reports the frame's first visually non-empty
// layout to the main process over the frame utility interface.
//
// Ownership: owns itself; it goes when its frame is destroyed. Threading:
// the renderer main thread.
#ifndef RENDERER_EMBEDDER_FRAME_OBSERVER_H_
#define RENDERER_EMBEDDER_FRAME_OBSERVER_H_

#include "engine/content/renderer/renderer_frame_observer.h"

namespace engine {
class RendererFrame;
}

namespace vornelle {

class EmbedderRendererClientBase;

// The name the developer tools list the runtime's isolated world under.
inline constexpr char kRuntimeIsolatedWorldName[] = "Vornelle Isolated Context";

class EmbedderFrameObserver : public engine::RendererFrameObserver {
 public:
  EmbedderFrameObserver(engine::RendererFrame* frame,
                        EmbedderRendererClientBase* client);
  EmbedderFrameObserver(const EmbedderFrameObserver&) = delete;
  EmbedderFrameObserver& operator=(const EmbedderFrameObserver&) = delete;

  // Whether the contexts of `world_id` go to the client.
  bool IsClientWorld(int world_id) const;
  // Registers world 999 for the frame's document and makes its context.
  void SetUpIsolatedWorld();

  // engine::RendererFrameObserver:
  void DidClearWindowObject() override;
  void DidCreateScriptContext(v8::Local<v8::Context> context,
                              int world_id) override;
  void WillReleaseScriptContext(v8::Local<v8::Context> context,
                                int world_id) override;
  void DidMeaningfulLayout(engine::MeaningfulLayoutKind kind) override;
  void OnFrameDestroyed() override;

 private:
  ~EmbedderFrameObserver() override;

  // The first context of a window opened by script came on its initial
  // empty document: the bindings wait for the next document.
  bool delayed_bindings_ = false;
  engine::RendererFrame* const frame_;
  EmbedderRendererClientBase* const client_;
};

}  // namespace vornelle

#endif  // RENDERER_EMBEDDER_FRAME_OBSERVER_H_

// EmbedderRendererClientBase: what the renderer client with Node and the
// sandboxed renderer client share: which frames and contexts get the
// runtime's bindings, the per-context process information, the main-world
// context every page gets, and the isolated-world bundle of context-isolated
// pages.
#ifndef RENDERER_EMBEDDER_RENDERER_CLIENT_BASE_H_
#define RENDERER_EMBEDDER_RENDERER_CLIENT_BASE_H_

#include <cstdint>
#include <string>

#include "engine/content/common/content_renderer_client.h"
#include "v8.h"

namespace engine {
class RendererFrame;
}

namespace vornelle {

// The switch that names this renderer to the main process in context ids.
inline constexpr char kRendererClientIdSwitch[] = "renderer-client-id";

// World 0 is the page's own; the runtime's scripts of a context-isolated
// page run in world 999.
inline constexpr int kMainWorldId = 0;
inline constexpr int kRuntimeIsolatedWorldId = 999;

// The hidden (private) key of the guest-view marker of an element, and the
// bundle that runs in the main world of context-isolated pages that may use
// guest views.
inline constexpr char kGuestViewElementMarkerKey[] = "guestViewElement";
inline constexpr char kIsolatedWorldBundle[] = "vornelle/js2c/isolated_init";

// One per renderer process: the main delegate creates the kind the process's
// sandbox setting asks for and owns it. Created and destroyed on the
// renderer's main thread.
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

  // The frame observer hands over the contexts of the frame's runtime world
  // (embedder_frame_observer.h).
  virtual void OnFrameContextCreated(v8::Local<v8::Context> context,
                                     engine::RendererFrame* frame) = 0;
  virtual void OnFrameContextReleasing(v8::Local<v8::Context> context,
                                       engine::RendererFrame* frame) = 0;

  // Whether `context` of `frame` gets the runtime's bindings: the main
  // frame, or any frame with Node in sub-frames or an extension page, unless
  // it is a guest view's frame.
  bool ShouldInstallBindings(v8::Local<v8::Context> context,
                             engine::RendererFrame* frame);
  // A sub-frame whose owner element the guest-view bundle marked.
  bool IsGuestViewFrame(v8::Local<v8::Context> context,
                        engine::RendererFrame* frame);
  // The context the runtime's scripts of `frame` run in: world 999 with
  // context isolation, else world 0.
  static v8::Local<v8::Context> GetFrameScriptContext(
      engine::RendererFrame* frame);
  // Defines on `process` (read-only): isMainFrame, contextIsolated and
  // contextId ("<renderer client id>-<n>", n counting from 1 per process).
  void BindProcessInfo(v8::Isolate* isolate,
                       v8::Local<v8::Object> process,
                       engine::RendererFrame* frame);
  // Makes the main-world context of the frame's document (a page without
  // scripts gets one too).
  static void EnsureMainWorldContext(engine::RendererFrame* frame);
  // Runs the isolated-world bundle in `main_world_context` when the page may
  // use guest views.
  void RunIsolatedWorldBundle(v8::Local<v8::Context> main_world_context,
                              engine::RendererFrame* frame);

  const std::string& renderer_client_id() const { return renderer_client_id_; }

  // engine::ContentRendererClient:
  // Subclasses make the frame's observer first, then call this.
  void RenderFrameCreated(engine::RendererFrame* frame) override;

 private:
  std::string renderer_client_id_;
  int64_t next_context_id_ = 0;
};

}  // namespace vornelle

#endif  // RENDERER_EMBEDDER_RENDERER_CLIENT_BASE_H_

// EmbedderSandboxedRendererClient: the renderer client of sandboxed
// renderers, whose pages never get Node. Each context that qualifies gets a
// small binding object and the embedded sandbox bundle runs with it: the
// bundle fetches the runtime's native modules by name, compiles the
// application's preload scripts and reads a process object. The context's
// lifecycle events ("loaded", "document-start", "document-end", "exit")
// reach the bundle through one function it leaves on the context's global
// object as a hidden value (kSandboxLifecycleKey).
#ifndef RENDERER_EMBEDDER_SANDBOXED_RENDERER_CLIENT_H_
#define RENDERER_EMBEDDER_SANDBOXED_RENDERER_CLIENT_H_

#include <memory>
#include <unordered_set>

#include "renderer/embedder_renderer_client_base.h"

namespace engine {
class ProcessMetrics;
}

namespace vornelle {

inline constexpr char kSandboxBundle[] = "vornelle/js2c/sandbox_init";
inline constexpr char kSandboxBundleParameter[] = "binding";
// Hidden keys of a context's global object: the bundle's lifecycle
// function and the cache of the native modules fetched there.
inline constexpr char kSandboxLifecycleKey[] = "sandboxLifecycle";
inline constexpr char kSandboxModuleCacheKey[] = "sandboxModuleCache";
// Lifecycle event names (shared with the Node client).
inline constexpr char kLoadedEvent[] = "loaded";
inline constexpr char kDocumentStartEvent[] = "document-start";
inline constexpr char kDocumentEndEvent[] = "document-end";
inline constexpr char kExitEvent[] = "exit";
// The process kind the binding's process object names.
inline constexpr char kRendererProcessKind[] = "renderer";

// Created by the main delegate for a sandboxed renderer.
class EmbedderSandboxedRendererClient final
    : public EmbedderRendererClientBase {
 public:
  EmbedderSandboxedRendererClient();
  ~EmbedderSandboxedRendererClient() override;

  // Fills the binding object of `context`: getNativeModule(name),
  // compilePreload(source) and process (the common process members,
  // isMainFrame, contextIsolated, contextId, uptime(), argv, pid, sandboxed
  // and type).
  void FillBindingObject(v8::Local<v8::Object> binding,
                         v8::Local<v8::Context> context,
                         engine::RendererFrame* frame);
  // Calls the context's hidden lifecycle function with `event`; nothing
  // when there is none.
  static void EmitProcessEventInContext(v8::Local<v8::Context> context,
                                        const char* event);

  // EmbedderRendererClientBase:
  void OnFrameContextCreated(v8::Local<v8::Context> context,
                             engine::RendererFrame* frame) override;
  void OnFrameContextReleasing(v8::Local<v8::Context> context,
                               engine::RendererFrame* frame) override;
  // engine::ContentRendererClient:
  void RenderFrameCreated(engine::RendererFrame* frame) override;
  void RunScriptsAtDocumentStart(engine::RendererFrame* frame) override;
  void RunScriptsAtDocumentEnd(engine::RendererFrame* frame) override;

 private:
  void EmitDocumentPhase(engine::RendererFrame* frame, const char* event);

  std::unique_ptr<engine::ProcessMetrics> metrics_;
  std::unordered_set<engine::RendererFrame*> equipped_frames_;
};

}  // namespace vornelle

#endif  // RENDERER_EMBEDDER_SANDBOXED_RENDERER_CLIENT_H_

// EmbedderRendererClient: the renderer client of renderers that are not
// sandboxed. Each qualifying script context of a frame gets a Node
// environment of its own: the first one starts the process's Node
// integration (its loop and polling thread) on the engine's Node platform;
// the environment's process object gets the runtime's process members and
// the per-context information; the page's own network globals are kept
// under "blink<name>" before Node loads; the frame's document loads only
// once the application's preload code reported that it is ready.
#ifndef RENDERER_EMBEDDER_RENDERER_CLIENT_H_
#define RENDERER_EMBEDDER_RENDERER_CLIENT_H_

#include <memory>
#include <string>
#include <vector>

#include "engine/base/weak_ptr.h"
#include "renderer/embedder_renderer_client_base.h"

namespace vornelle {

class NodeEnvironment;
class NodeIntegration;
class ProcessBindings;

// Created by the main delegate for a renderer that is not sandboxed.
class EmbedderRendererClient final : public EmbedderRendererClientBase {
 public:
  EmbedderRendererClient();
  ~EmbedderRendererClient() override;

  // The environment of the frame's runtime context, or null.
  NodeEnvironment* FindEnvironment(engine::RendererFrame* frame);

  // EmbedderRendererClientBase:
  void OnFrameContextCreated(v8::Local<v8::Context> context,
                             engine::RendererFrame* frame) override;
  void OnFrameContextReleasing(v8::Local<v8::Context> context,
                               engine::RendererFrame* frame) override;
  // engine::ContentRendererClient:
  void RenderThreadWillEnd() override;
  // Node's arguments for a renderer (BuildNodeArguments): among them the
  // refusal of add-ons that are not context aware and the main process's
  // mode for unhandled rejections.
  std::vector<std::string> GetNodeProcessArguments() override;
  void RenderFrameCreated(engine::RendererFrame* frame) override;
  void RunScriptsAtDocumentStart(engine::RendererFrame* frame) override;
  void RunScriptsAtDocumentEnd(engine::RendererFrame* frame) override;
  // Dedicated workers get Node when the renderer's pages ask for it
  // (WorkerNodeIntegration); on the worker's thread.
  void WorkerScriptReadyForEvaluation(v8::Local<v8::Context> context) override;
  void WillDestroyWorkerContextOnWorkerThread(
      v8::Local<v8::Context> context) override;

 private:
  // Ends the environments (when the isolate is still there) and Node's loop
  // integration; nothing is left to end afterwards.
  void ReleaseNode();
  void EmitDocumentPhase(engine::RendererFrame* frame, const char* event);
  NodeEnvironment* EnvironmentOfContext(v8::Local<v8::Context> context) const;

  bool node_started_ = false;
  std::unique_ptr<NodeIntegration> node_integration_;
  std::unique_ptr<ProcessBindings> process_bindings_;
  std::vector<std::shared_ptr<NodeEnvironment>> environments_;
  std::vector<engine::RendererFrame*> equipped_frames_;
};

}  // namespace vornelle

#endif  // RENDERER_EMBEDDER_RENDERER_CLIENT_H_

// ContentRendererClient: the embedder's say in a renderer process.
#ifndef ENGINE_CONTENT_COMMON_CONTENT_RENDERER_CLIENT_H_
#define ENGINE_CONTENT_COMMON_CONTENT_RENDERER_CLIENT_H_

#include <string>
#include <vector>

#include "v8-forward.h"

namespace engine {

class RendererFrame;

// Created by the main delegate in a renderer process and owned by it; called
// on the renderer's main thread, except the two worker hooks.
class ContentRendererClient {
 public:
  ContentRendererClient() = default;
  ContentRendererClient(const ContentRendererClient&) = delete;
  ContentRendererClient& operator=(const ContentRendererClient&) = delete;
  virtual ~ContentRendererClient() = default;

  // The renderer's channel runs; the main process has not yet been told the
  // renderer is ready.
  virtual void RenderThreadStarted() {}
  // The renderer's channel has ended and its thread is about to go: the
  // thread's task runner, the isolate and the frames are still there. What
  // the client runs on that thread ends here.
  virtual void RenderThreadWillEnd() {}
  // A frame was made (with its initial empty document); observers the
  // client adds here hear of its first commit.
  virtual void RenderFrameCreated(RendererFrame* frame) {}
  // A committed document's element is in; no page script has run.
  virtual void RunScriptsAtDocumentStart(RendererFrame* frame) {}
  // DOMContentLoaded has run.
  virtual void RunScriptsAtDocumentEnd(RendererFrame* frame) {}
  // The load event has run.
  virtual void RunScriptsAtDocumentIdle(RendererFrame* frame) {}
  // A dedicated worker's script context is ready and its script is about
  // to run; called on the worker's thread, with the isolate entered.
  virtual void WorkerScriptReadyForEvaluation(v8::Local<v8::Context> context) {}
  // A dedicated worker's script context is about to be destroyed, after
  // its last task ran (terminate(), close() or its document's end); on the
  // worker's thread, with the isolate entered. Follows every
  // WorkerScriptReadyForEvaluation of the thread.
  virtual void WillDestroyWorkerContextOnWorkerThread(
      v8::Local<v8::Context> context) {}
  // The arguments Node's process-wide initialisation reads in this renderer
  // (the program's name first; its options apply to every environment the
  // process makes). Asked once, before V8 starts.
  virtual std::vector<std::string> GetNodeProcessArguments() {
    return {"vornelle-renderer"};
  }
};

}  // namespace engine

#endif  // ENGINE_CONTENT_COMMON_CONTENT_RENDERER_CLIENT_H_

// RenderThread: the renderer process's page side: it serves RendererControl,
// owns the process's frames (one per page for now) and the one V8 isolate
// every page's contexts live in, made when the first page is. A renderer
// that hosts no page starts nothing of V8.
//
// Ownership: made by RendererMain on its stack, one per process (Get()).
// Threading: the renderer main thread.
#ifndef ENGINE_CONTENT_RENDERER_RENDER_THREAD_H_
#define ENGINE_CONTENT_RENDERER_RENDER_THREAD_H_

#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "engine/base/callback.h"
#include "engine/content/interfaces/renderer_control.h"
#include "engine/content/interfaces/frame_associated_interfaces.h"
#include "engine/content/interfaces/widget_input.h"
#include "engine/ipc/receiver.h"

namespace node {
class MultiIsolatePlatform;
}  // namespace node

namespace v8 {
class Isolate;
}

namespace engine {

class ContentRendererClient;
class PageTaskChecks;
class RendererFrame;

class RenderThread {
 public:
  // `client` may be null.
  explicit RenderThread(ContentRendererClient* client);
  RenderThread(const RenderThread&) = delete;
  RenderThread& operator=(const RenderThread&) = delete;
  ~RenderThread();

  // The process's one live instance, or null.
  static RenderThread* Get();

  // The platform the page isolate runs on; dedicated workers make their
  // isolates on it. Null when V8 did not start.
  node::MultiIsolatePlatform* GetV8Platform() const;

  // Binder of RendererControl on the channel to the main process.
  void BindRendererControl(ipc::ScopedEndpoint end);

  // The frame with that routing id, or null.
  RendererFrame* FrameFromRoutingId(int32_t routing_id) const;
  // Node's platform the isolate runs its tasks on, for an embedder that
  // gives a context a Node environment; null until the isolate is made.
  node::MultiIsolatePlatform* GetNodePlatform() const;
  // Every frame, by routing id.
  std::vector<RendererFrame*> Frames() const;

  // Tests: runs for each frame made from now on, before the client hears of
  // it (so its observers come first).
  void SetFrameCreatedHookForTesting(
      RepeatingCallback<void(RendererFrame*)> hook) {
    frame_created_hook_ = std::move(hook);
  }
  // Makes the page of a window this renderer's script opened, from the main
  // process's answer; null when its ids are in use or its ends missing.
  RendererFrame* CreatePageForWindow(CreatePageRecord record);
  // Makes a child frame of `parent` from the main process's answer, the
  // same way.
  RendererFrame* CreateChildFramePage(CreatePageRecord record,
                                      RendererFrame* parent);
  // Ends the page (and its frame) made for `page_routing_id`, if it lives.
  void ClosePage(int32_t page_routing_id);

 private:
  struct V8State;

  void OnCreatePage(CreatePageRecord record);
  RendererFrame* MakePage(CreatePageRecord& record,
                          RendererFrame* parent = nullptr);
  void OnClosePage(ClosePageRecord record);
  void OnBindWidgetInput(BindWidgetInputRecord record);
  void OnBindFrameAssociatedInterface(FrameInterfaceBindRecord record);
  void OnUpdatePagePreferences(UpdatePagePreferencesRecord record);
  v8::Isolate* GetIsolate();
  // After a task that ran page script: each frame reports its title.
  void CheckFramesAfterScript();

  ContentRendererClient* const client_;
  RepeatingCallback<void(RendererFrame*)> frame_created_hook_;
  std::unique_ptr<V8State> v8_;
  std::unique_ptr<PageTaskChecks> task_checks_;
  std::unique_ptr<ipc::Receiver<RendererControl>> control_;
  // By main-frame routing id; pages by their own routing id.
  std::map<int32_t, std::unique_ptr<RendererFrame>> frames_;
  std::map<int32_t, int32_t> page_frames_;
};

}  // namespace engine

#endif  // ENGINE_CONTENT_RENDERER_RENDER_THREAD_H_

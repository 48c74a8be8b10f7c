// RendererFrameObserver: what a frame's observers hear about its documents.
// Observers run synchronously in the order they were added; a notification
// caused inside another nests (every observer gets it before control
// returns). For a commit the order is: WillReleaseScriptContext of the old
// document's contexts (world 0 first), DidCommitNavigation,
// DidClearWindowObject, DidCreateScriptContext(0), OnDocumentElementCreated,
// then the page's scripts, DidFinishDocument (after DOMContentLoaded),
// DidMeaningfulLayout, DidFinishLoad (after load).
//
// Ownership: an observer adds itself to a frame (RendererFrame::AddObserver)
// and is not owned by it; OnFrameDestroyed is its last call. Threading: the
// renderer main thread.
#ifndef ENGINE_CONTENT_RENDERER_RENDERER_FRAME_OBSERVER_H_
#define ENGINE_CONTENT_RENDERER_RENDERER_FRAME_OBSERVER_H_

#include <string>

#include "engine/content/interfaces/frame_host_channel.h"
#include "v8.h"

namespace engine {

class RendererFrameObserver {
 public:
  virtual ~RendererFrameObserver() = default;

  virtual void DidCommitNavigation(const std::string& url) {}
  virtual void DidClearWindowObject() {}
  virtual void DidCreateScriptContext(v8::Local<v8::Context> context,
                                      int world_id) {}
  virtual void WillReleaseScriptContext(v8::Local<v8::Context> context,
                                        int world_id) {}
  virtual void OnDocumentElementCreated() {}
  virtual void DidFinishDocument() {}
  virtual void DidFinishLoad() {}
  virtual void DidMeaningfulLayout(MeaningfulLayoutKind kind) {}
  // The page was shown or hidden, or its background throttling changed
  // (RendererFrame::IsHiddenAndThrottled may answer otherwise now).
  virtual void OnPageVisibilityChanged() {}
  // The main process asks the frame to bind `*end` to interface `name`
  // (frame_associated_interfaces.h). An observer that serves it takes the
  // end (moves it out) and answers true; the rest answer false.
  virtual bool OnAssociatedInterfaceRequestForFrame(const std::string& name,
                                                    ipc::ScopedEndpoint* end) {
    return false;
  }
  // The frame is going; the observer must not touch it afterwards.
  virtual void OnFrameDestroyed() {}
};

}  // namespace engine

#endif  // ENGINE_CONTENT_RENDERER_RENDERER_FRAME_OBSERVER_H_

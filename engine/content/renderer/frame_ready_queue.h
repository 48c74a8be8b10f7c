// FrameReadyQueue: holds the calls a browser-to-renderer receiver of one
// frame gets while the frame is not ready (before its committed document's
// first document element, see RendererFrame::IsReadyForFrameCalls) and runs
// them, in the order they came, once it is; calls that come while it is
// ready run at once, after any still held. A commit makes the frame not
// ready until the new document's element. A call may destroy the queue (the
// calls behind it go with it). A receiver binds its pipe on arrival and
// hands each call here, so no message waits unread on the channel.
//
// Ownership: made by the receiver that uses it; observes its frame, whose
// end drops the calls still held. Threading: the renderer main thread.
#ifndef ENGINE_CONTENT_RENDERER_FRAME_READY_QUEUE_H_
#define ENGINE_CONTENT_RENDERER_FRAME_READY_QUEUE_H_

#include <cstddef>
#include <deque>

#include "engine/base/callback.h"
#include "engine/base/weak_ptr.h"
#include "engine/content/renderer/renderer_frame_observer.h"

namespace engine {

class RendererFrame;

class FrameReadyQueue : public RendererFrameObserver {
 public:
  explicit FrameReadyQueue(RendererFrame* frame);
  FrameReadyQueue(const FrameReadyQueue&) = delete;
  FrameReadyQueue& operator=(const FrameReadyQueue&) = delete;
  ~FrameReadyQueue() override;

  bool is_ready() const { return ready_; }
  size_t held_count() const { return held_.size(); }

  // Runs `call` now when the frame is ready and nothing is held, else
  // after the calls before it once the frame is ready.
  void Run(OnceClosure call);

 private:
  void RunHeld();

  // RendererFrameObserver:
  void DidCommitNavigation(const std::string& url) override;
  void OnDocumentElementCreated() override;
  void OnFrameDestroyed() override;

  RendererFrame* frame_;
  bool ready_ = false;
  bool running_ = false;
  std::deque<OnceClosure> held_;
  WeakPtrFactory<FrameReadyQueue> weak_factory_{this};
};

}  // namespace engine

#endif  // ENGINE_CONTENT_RENDERER_FRAME_READY_QUEUE_H_

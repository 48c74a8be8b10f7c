// Calls held until their frame is ready.
#include "engine/content/renderer/frame_ready_queue.h"

#include <utility>

#include "engine/content/renderer/renderer_frame.h"

namespace engine {

// Calls pass through one deque, and RunHeld is the only place that runs them. ready_ is read from
// the frame first, then follows its commit and document element events. When the frame goes,
// frame_ becomes null, which also tells the destructor not to unregister.
FrameReadyQueue::FrameReadyQueue(RendererFrame* frame)
    : frame_(frame), ready_(frame->IsReadyForFrameCalls()) {
  frame_->AddObserver(this);
}

FrameReadyQueue::~FrameReadyQueue() {
  if (frame_)
    frame_->RemoveObserver(this);
}

void FrameReadyQueue::Run(OnceClosure call) {
  held_.push_back(std::move(call));
  if (ready_)
    RunHeld();
}

void FrameReadyQueue::RunHeld() {
  // A call that makes another adds it behind those still held.
  if (running_)
    return;
  running_ = true;
  WeakPtr<FrameReadyQueue> alive = weak_factory_.GetWeakPtr();
  while (!held_.empty() && frame_ && ready_) {
    OnceClosure call = std::move(held_.front());
    // Popped before it runs, since the call may clear the deque or delete this queue, running_
    // included.
    held_.pop_front();
    std::move(call).Run();
    if (!alive)
      return;
  }
  running_ = false;
}

void FrameReadyQueue::DidCommitNavigation(const std::string& url) {
  ready_ = false;
}

void FrameReadyQueue::OnDocumentElementCreated() {
  if (ready_)
    return;
  ready_ = true;
  RunHeld();
}

void FrameReadyQueue::OnFrameDestroyed() {
  frame_ = nullptr;
  held_.clear();
}

}  // namespace engine

// RendererTestControlService: serves RendererTestControl in a renderer run
// with the test control. Made before the renderer's first page, it gives
// every frame a notification recorder (the frame's first observer, so each
// entry comes before those nested in it) and a FrameReadyQueue for the calls
// tests queue.
//
// Ownership: made by RendererMain on its stack, after the render thread.
// Threading: the renderer main thread.
#ifndef ENGINE_CONTENT_RENDERER_RENDERER_TEST_CONTROL_H_
#define ENGINE_CONTENT_RENDERER_RENDERER_TEST_CONTROL_H_

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "engine/content/interfaces/renderer_test_control.h"
#include "engine/ipc/receiver.h"

namespace engine {

class RenderThread;
class RendererFrame;

class RendererTestControlService {
 public:
  explicit RendererTestControlService(RenderThread* render_thread);
  RendererTestControlService(const RendererTestControlService&) = delete;
  RendererTestControlService& operator=(const RendererTestControlService&) =
      delete;
  ~RendererTestControlService();

  // Binder of RendererTestControl on the channel to the main process.
  void Bind(ipc::ScopedEndpoint end);

 private:
  class FrameRecord;

  void OnFrameCreated(RendererFrame* frame);
  // The live frame's record, or null.
  FrameRecord* Find(int32_t routing_id);

  void OnGetFrameSnapshot(TestFrameRecord frame,
                          ipc::ReplyCallback<TestFrameSnapshotRecord> reply);
  void OnClearNotifications(TestFrameRecord frame);
  void OnSetLoaderFreezeState(TestFreezeStateRecord record,
                              ipc::ReplyCallback<TestFoundRecord> reply);
  void OnCallWhenReady(TestReadyCallRecord record);

  RenderThread* const render_thread_;
  std::map<int32_t, std::unique_ptr<FrameRecord>> frames_;
  std::vector<std::unique_ptr<ipc::Receiver<RendererTestControl>>> receivers_;
};

}  // namespace engine

#endif  // ENGINE_CONTENT_RENDERER_RENDERER_TEST_CONTROL_H_

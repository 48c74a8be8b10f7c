// FrameRendererChannel: a frame's end of RendererChannel
// (common/api/renderer_channel_interface.h), through which the main process
// reaches the runtime's script in the page. The main process opens it as an
// interface associated with the frame; the end is bound as it arrives (a
// newer one replaces the binding) and its calls wait, in order, until the
// frame is ready (its committed document made its document element; each
// commit starts over), then run: messages go to the "onMessage" method of
// the delivery object on the global of the runtime's context of the frame
// (world 999 for a context-isolated page, else world 0).
//
// Ownership: owns itself; it goes with its frame. Threading: the renderer
// main thread.
#ifndef RENDERER_FRAME_RENDERER_CHANNEL_H_
#define RENDERER_FRAME_RENDERER_CHANNEL_H_

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/api/renderer_channel_interface.h"
#include "engine/base/weak_ptr.h"
#include "engine/content/renderer/renderer_frame_observer.h"
#include "engine/ipc/receiver.h"
#include "v8.h"

namespace engine {
class FrameReadyQueue;
class RendererFrame;
}  // namespace engine

namespace vornelle {

// The hidden key (a private symbol for the API) of the delivery object on a
// context's global; the runtime's page bundles set it.
inline constexpr char kMessageDeliveryKey[] = "messageDelivery";
// The delivery object's method every message is handed to.
inline constexpr char kMessageDeliveryMethod[] = "onMessage";

class FrameRendererChannel final : public engine::RendererFrameObserver {
 public:
  explicit FrameRendererChannel(engine::RendererFrame* frame);
  FrameRendererChannel(const FrameRendererChannel&) = delete;
  FrameRendererChannel& operator=(const FrameRendererChannel&) = delete;

  // engine::RendererFrameObserver:
  bool OnAssociatedInterfaceRequestForFrame(
      const std::string& name,
      engine::ipc::ScopedEndpoint* end) override;
  void OnFrameDestroyed() override;

 private:
  ~FrameRendererChannel() override;

  void Bind(engine::ipc::ScopedEndpoint end);
  void OnDeliver(RendererDeliverParams params);
  void OnDeliverWithPorts(RendererDeliverWithPortsParams params);
  void OnWriteHeapSnapshot(
      RendererHeapSnapshotParams params,
      engine::ipc::ReplyCallback<RendererHeapSnapshotReply> reply);

  void Deliver(RendererDeliverParams params);
  void DeliverWithPorts(RendererDeliverWithPortsParams params);
  void WriteHeapSnapshot(RendererHeapSnapshotParams params, uint64_t id);

  engine::RendererFrame* frame_;
  // Heap-snapshot answers owed, by request.
  std::map<uint64_t, engine::ipc::ReplyCallback<RendererHeapSnapshotReply>>
      pending_snapshots_;
  uint64_t next_snapshot_id_ = 0;
  std::unique_ptr<engine::ipc::AssociatedReceiver<RendererChannel>> receiver_;
  std::unique_ptr<engine::FrameReadyQueue> ready_queue_;
  engine::WeakPtrFactory<FrameRendererChannel> weak_factory_{this};
};

// Hands one message to the delivery object of `context`:
// onMessage(internal, channel, ports, args), in a Node callback scope when
// the context has Node, the context's microtasks run afterwards. Without a
// delivery object, or with one whose onMessage is no function, an error is
// logged and no script runs.
void DeliverToScript(v8::Local<v8::Context> context,
                     bool internal,
                     const std::string& channel,
                     const std::vector<v8::Local<v8::Value>>& ports,
                     v8::Local<v8::Value> args);

}  // namespace vornelle

#endif  // RENDERER_FRAME_RENDERER_CHANNEL_H_

// RenderWidgetHost: the main process's side of a page's main frame widget:
// it forwards mouse, wheel and keyboard events (and committed input-method
// text) to the renderer's WidgetInputHandler and checks the renderer's acks.
//
// Keys go through, in order: the embedder's PreHandleKeyboardEvent
// (WebContentsEmbedderHooks), the key-press callbacks, the input-event
// observers, the renderer; an ack other than "consumed" then reaches the
// embedder's HandleKeyboardEvent (unless the event asks to be skipped when
// unhandled). Either of the first two may consume the key, and then nothing
// after it sees it. The default hooks, and a page without hooks, take
// Escape while the page is fullscreen and end its fullscreen
// (WebContents::ExitPageFullscreenOnEscape). Mouse and wheel events go to
// the observers and the renderer only.
//
// The renderer acks every event once, in the order sent; an ack for no
// event sent, or for another than the oldest unacked one, is a bad message
// ending the renderer.
//
// Ownership: owned by its RenderFrameHostImpl (one per page's main frame).
// Threading: the UI thread.
#ifndef ENGINE_CONTENT_BROWSER_RENDER_WIDGET_HOST_H_
#define ENGINE_CONTENT_BROWSER_RENDER_WIDGET_HOST_H_

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/base/callback.h"
#include "engine/base/observer_list.h"
#include "engine/base/weak_ptr.h"
#include "engine/content/common/device_emulation_params.h"
#include "engine/content/common/input_event.h"
#include "engine/content/interfaces/widget_input.h"
#include "engine/ipc/receiver.h"
#include "engine/ipc/remote.h"

namespace engine {
struct ScreenInfoRecord;
struct ViewGeometryRecord;
}  // namespace engine

namespace engine {

class RenderFrameHostImpl;

class RenderWidgetHost {
 public:
  // Hears every event the renderer is sent, and its ack.
  class InputEventObserver {
   public:
    virtual ~InputEventObserver() = default;
    virtual void OnInputEvent(const InputEvent& event) {}
    virtual void OnInputEventAck(const InputEvent& event,
                                 InputEventAckState state) {}
  };

  // Runs for each key event after the embedder's pre-handling; true
  // consumes it.
  using KeyPressEventCallback =
      RepeatingCallback<bool(const NativeKeyboardEvent&)>;

  explicit RenderWidgetHost(RenderFrameHostImpl* frame);
  RenderWidgetHost(const RenderWidgetHost&) = delete;
  RenderWidgetHost& operator=(const RenderWidgetHost&) = delete;
  ~RenderWidgetHost();

  // The frame whose widget this is.
  RenderFrameHostImpl* frame() const { return frame_; }

  // Each is false, and nothing is sent, for an event of another kind than
  // the method's (mouse types 0-5, the wheel type 6, key types 7-10) or
  // when the widget has no live renderer. A key consumed before the
  // renderer (see above) is true.
  bool ForwardMouseEvent(const MouseEvent& event);
  bool ForwardWheelEvent(const MouseWheelEvent& event);
  bool ForwardKeyboardEvent(const NativeKeyboardEvent& event);
  // Text an input method committed, inserted at the focused field's
  // selection. False when there is no live renderer.
  bool ImeCommitText(const std::u16string& text);

  void AddKeyPressEventCallback(const KeyPressEventCallback& callback);
  void RemoveKeyPressEventCallback(const KeyPressEventCallback& callback);
  void AddInputEventObserver(InputEventObserver* observer);
  void RemoveInputEventObserver(InputEventObserver* observer);

  WeakPtr<RenderWidgetHost> GetWeakPtr() { return weak_factory_.GetWeakPtr(); }

  // Device emulation (render_widget_host_emulation.cc): the page is shown
  // as if on the device of `params` (its screen, view size and scale) until
  // disabled; the page hears the new geometry at once. The emulation ends
  // with this widget (a new main frame host starts without it).
  void EnableDeviceEmulation(const DeviceEmulationParams& params);
  void DisableDeviceEmulation();
  const std::optional<DeviceEmulationParams>& device_emulation() const {
    return device_emulation_;
  }
  // Writes the emulated values over what the page would be told.
  void ApplyDeviceEmulation(ScreenInfoRecord* info) const;
  void ApplyDeviceEmulation(ViewGeometryRecord* geometry) const;

  // Events sent and not yet acked.
  size_t GetPendingAckCount() const { return pending_.size(); }

  // For the frame host: the page was made (`control` reaches its
  // renderer); the renderer ended.
  void BindToRenderer(ipc::Remote<RendererControl>& control,
                      int32_t page_routing_id);
  void RenderProcessGone();
  // The frame's document asked for a context menu (FrameHostChannel
  // ShowContextMenu): checked, then given to the embedder.
  void OnShowContextMenu(ContextMenuRecord record);

 private:
  struct PendingEvent {
    uint64_t sequence = 0;
    std::unique_ptr<InputEvent> event;
  };

  bool SendEvent(std::unique_ptr<InputEvent> event, InputEventRecord record);
  void OnInputEventAck(InputEventAckRecord ack);
  void BadMessage(const std::string& reason);

  RenderFrameHostImpl* const frame_;
  std::optional<DeviceEmulationParams> device_emulation_;
  ipc::Remote<WidgetInputHandler> handler_;
  ipc::Receiver<WidgetInputHandlerHost> host_;
  uint64_t last_sequence_ = 0;
  std::deque<PendingEvent> pending_;
  std::vector<KeyPressEventCallback> key_press_callbacks_;
  ObserverList<InputEventObserver> observers_;
  WeakPtrFactory<RenderWidgetHost> weak_factory_{this};
};

}  // namespace engine

#endif  // ENGINE_CONTENT_BROWSER_RENDER_WIDGET_HOST_H_

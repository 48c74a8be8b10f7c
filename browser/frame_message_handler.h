// FrameMessageHandler: the main process's end of one frame's
// RendererIpcInterface (common/api/renderer_ipc_interface.h), the five calls
// a page's script makes to the application's main script. The browser
// client's binder makes one per request; every call is handed to the
// process's FrameMessageTarget (the web contents layer) with the frame's
// web contents and the sending frame host, looked up again on each call (a
// frame that has gone is passed as null).
//
// Ownership: owns itself; it goes when its connection closes or when its
// web contents goes, whichever is first. Calls still queued then are not
// delivered. Threading: the UI thread.
#ifndef BROWSER_FRAME_MESSAGE_HANDLER_H_
#define BROWSER_FRAME_MESSAGE_HANDLER_H_

#include <string>

#include "browser/frame_bound_handler.h"
#include "common/api/port_connector.h"
#include "common/api/renderer_ipc_interface.h"
#include "engine/base/callback.h"
#include "engine/base/weak_ptr.h"
#include "engine/content/browser/render_frame_host.h"
#include "engine/content/common/structured_clone_message.h"
#include "engine/ipc/receiver.h"

namespace engine {
class WebContents;
}

namespace vornelle {

// What receives the pages' messages: the script-facing web contents layer.
// `frame` is the sender (null when it went before the call was handled).
class FrameMessageTarget {
 public:
  // Runs once with the serialised answer of an invocation or a synchronous
  // message.
  using ReplyCallback =
      engine::OnceCallback<void(engine::StructuredCloneMessage)>;

  virtual ~FrameMessageTarget() = default;

  virtual void ReceiveMessage(engine::WebContents* contents,
                              bool internal,
                              const std::string& channel,
                              engine::StructuredCloneMessage message,
                              engine::RenderFrameHost* frame) = 0;
  // The target answers through `reply` exactly once, also when the contents
  // has no script object (a synchronous page would wait for ever).
  virtual void ReceiveInvoke(engine::WebContents* contents,
                             bool internal,
                             const std::string& channel,
                             engine::StructuredCloneMessage message,
                             ReplyCallback reply,
                             engine::RenderFrameHost* frame) = 0;
  virtual void ReceivePortsMessage(engine::WebContents* contents,
                                   const std::string& channel,
                                   PortMessageRecord message,
                                   engine::RenderFrameHost* frame) = 0;
  virtual void ReceiveSyncMessage(engine::WebContents* contents,
                                  bool internal,
                                  const std::string& channel,
                                  engine::StructuredCloneMessage message,
                                  ReplyCallback reply,
                                  engine::RenderFrameHost* frame) = 0;
  virtual void ReceiveHostMessage(engine::WebContents* contents,
                                  const std::string& channel,
                                  engine::StructuredCloneMessage message,
                                  engine::RenderFrameHost* frame) = 0;
};

class FrameMessageHandler : public FrameBoundHandler {
 public:
  // The target every handler hands its calls to (null: none; then one-way
  // calls are dropped and calls with a reply are answered at once with an
  // empty message, which a page reads as no value). Not owned; the setter
  // clears it before it goes. UI thread.
  static void SetTarget(FrameMessageTarget* target);
  static FrameMessageTarget* target();

  // The browser client's binder: a handler for `frame` bound to `end` (an
  // invalid end leaves it unbound; it then goes with its web contents).
  static void Create(engine::RenderFrameHost* frame,
                     engine::ipc::ScopedEndpoint end);

  FrameMessageHandler(const FrameMessageHandler&) = delete;
  FrameMessageHandler& operator=(const FrameMessageHandler&) = delete;
  ~FrameMessageHandler() override;

  // Tests: how many handlers live.
  static int live_count_for_testing();

 private:
  FrameMessageHandler(engine::RenderFrameHost* frame,
                      engine::ipc::ScopedEndpoint end);

  void SendMessage(RendererMessageParams params);
  void InvokeWithReply(RendererMessageParams params,
                       engine::ipc::ReplyCallback<RendererReplyParams> reply);
  void PostMessageWithPorts(RendererPortMessageParams params);
  void SendMessageSync(RendererMessageParams params,
                       engine::ipc::ReplyCallback<RendererReplyParams> reply);
  void SendHostMessage(RendererHostMessageParams params);



  engine::ipc::Receiver<RendererIpcInterface> receiver_;
  engine::WeakPtrFactory<FrameMessageHandler> weak_factory_{this};
};

}  // namespace vornelle

#endif  // BROWSER_FRAME_MESSAGE_HANDLER_H_

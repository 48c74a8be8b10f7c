// The main process's end of a frame's renderer-to-browser interface.
#include "browser/frame_message_handler.h"

#include <utility>
#include <vector>

#include "engine/base/bind.h"
#include "engine/content/browser/web_contents.h"

namespace vornelle {
namespace {

FrameMessageTarget* g_target = nullptr;  // UI thread only
// Raised in the constructor and lowered in the destructor, so it counts handlers with an invalid
// end too.
int g_live_handlers = 0;

// The clone bytes of a call, as the message its receiver reads.
engine::StructuredCloneMessage ToMessage(std::vector<uint8_t> bytes) {
  engine::StructuredCloneMessage message;
  // The bytes are copied into a buffer that the message owns, so it does not depend on the call's
  // parameters once they are gone.
  message.TakeOwnedBytes(
      engine::EncodedMessageBytes(bytes.begin(), bytes.end()));
  return message;
}

// The renderer's reply callback as the target's: the answer's bytes go back
// as they are.
FrameMessageTarget::ReplyCallback ToTargetReply(
    engine::ipc::ReplyCallback<RendererReplyParams> reply) {
  // The renderer's reply is moved into the new callback and stays there until the target answers,
  // so the answer may come after the call that carried it has returned.
  return engine::BindOnce(
      [](engine::ipc::ReplyCallback<RendererReplyParams> reply,
         engine::StructuredCloneMessage message) {
        RendererReplyParams params;
        params.value.assign(message.data(), message.data() + message.size());
        std::move(reply).Run(std::move(params));
      },
      std::move(reply));
}

}  // namespace

// static
void FrameMessageHandler::SetTarget(FrameMessageTarget* target) {
  g_target = target;
}

// static
FrameMessageTarget* FrameMessageHandler::target() {
  return g_target;
}

// static
void FrameMessageHandler::Create(engine::RenderFrameHost* frame,
                                 engine::ipc::ScopedEndpoint end) {
  if (!frame || !frame->GetWebContents())
    return;  // `end` closes: nothing could answer it
  // Nothing keeps this pointer: the base class registers the handler with the web contents, and
  // Destroy() deletes it later.
  new FrameMessageHandler(frame, std::move(end));
}

// static
int FrameMessageHandler::live_count_for_testing() {
  return g_live_handlers;
}

FrameMessageHandler::FrameMessageHandler(engine::RenderFrameHost* frame,
                                         engine::ipc::ScopedEndpoint end)
    : FrameBoundHandler(frame) {
  ++g_live_handlers;
  // Without a connection there is no disconnect notice either, so only WebContentsDestroyed() ends
  // such a handler.
  if (!end.is_valid())
    return;
  namespace m = renderer_ipc;
  receiver_.Bind(
      engine::ipc::PendingReceiver<RendererIpcInterface>(std::move(end)));
  // Unretained is enough for the calls because receiver_ is a member: it is destroyed with the
  // handler, and these callbacks with it.
  receiver_.On<m::SendMessage>(engine::BindRepeating(
      &FrameMessageHandler::SendMessage, engine::Unretained(this)));
  receiver_.On<m::InvokeWithReply>(engine::BindRepeating(
      &FrameMessageHandler::InvokeWithReply, engine::Unretained(this)));
  receiver_.On<m::PostMessageWithPorts>(engine::BindRepeating(
      &FrameMessageHandler::PostMessageWithPorts, engine::Unretained(this)));
  receiver_.On<m::SendMessageSync>(engine::BindRepeating(
      &FrameMessageHandler::SendMessageSync, engine::Unretained(this)));
  receiver_.On<m::SendHostMessage>(engine::BindRepeating(
      &FrameMessageHandler::SendHostMessage, engine::Unretained(this)));
  // Destroy() deletes the handler and receiver_ with it. The weak pointer turns a notice that
  // comes after the handler's end into nothing.
  receiver_.set_disconnect_handler(engine::BindOnce(
      &FrameMessageHandler::Destroy, weak_factory_.GetWeakPtr()));
}

FrameMessageHandler::~FrameMessageHandler() {
  --g_live_handlers;
}

void FrameMessageHandler::SendMessage(RendererMessageParams params) {
  // A one-way call has no reply to settle, so it is simply dropped when there is no target or no
  // contents.
  if (g_target && contents()) {
    g_target->ReceiveMessage(contents(), params.internal, params.channel,
                             ToMessage(std::move(params.arguments)),
                             FindFrame());
  }
}

void FrameMessageHandler::InvokeWithReply(
    RendererMessageParams params,
    engine::ipc::ReplyCallback<RendererReplyParams> reply) {
  // The reply has to run even with nobody to take the call, or the page's invocation would stay
  // unanswered. The default parameters carry no bytes.
  if (!g_target || !contents()) {
    std::move(reply).Run(RendererReplyParams{});
    return;
  }
  // Only the arguments are moved out of params; the channel is a separate member and stays
  // readable in the same call, whatever the order in which the arguments are evaluated.
  g_target->ReceiveInvoke(contents(), params.internal, params.channel,
                          ToMessage(std::move(params.arguments)),
                          ToTargetReply(std::move(reply)), FindFrame());
}

void FrameMessageHandler::PostMessageWithPorts(
    RendererPortMessageParams params) {
  // The record already holds the message in the form the target takes, so it is moved on without
  // ToMessage().
  if (g_target && contents()) {
    g_target->ReceivePortsMessage(contents(), params.channel,
                                  std::move(params.message), FindFrame());
  }
}

void FrameMessageHandler::SendMessageSync(
    RendererMessageParams params,
    engine::ipc::ReplyCallback<RendererReplyParams> reply) {
  // The page's script is blocked until this reply comes, so the early way out must answer too.
  if (!g_target || !contents()) {
    std::move(reply).Run(RendererReplyParams{});
    return;
  }
  g_target->ReceiveSyncMessage(contents(), params.internal, params.channel,
                               ToMessage(std::move(params.arguments)),
                               ToTargetReply(std::move(reply)), FindFrame());
}

// Host messages carry no internal flag and expect no answer; the sender is still looked up per
// call and may be null.
void FrameMessageHandler::SendHostMessage(RendererHostMessageParams params) {
  if (g_target && contents()) {
    g_target->ReceiveHostMessage(contents(), params.channel,
                                 ToMessage(std::move(params.arguments)),
                                 FindFrame());
  }
}

}  // namespace vornelle

// Script frames: the frame's name, visibility and lifecycle state, and the
// collection of its script call stack.
#include <tuple>

#include "browser/api/js_web_frame.h"
#include "common/promise_settle_scope.h"
#include "common/script_arguments.h"
#include "common/script_promise_base.h"
#include "engine/binding/binding_converter.h"
#include "engine/content/browser/frame_tree_node.h"
#include "engine/base/bind.h"
#include "engine/content/browser/render_frame_host_impl.h"
#include "engine/content/browser/render_process_host.h"
#include "engine/content/browser/web_contents.h"
#include "engine/content/interfaces/page_view_messages.h"
#include "engine/content/interfaces/renderer_call_stack.h"

namespace vornelle {

namespace {

// Answers script's questions about one frame from its current host, the frame-tree node behind
// that host and, for the call stack, the renderer process. The name and visibility getters go
// through CheckFrame(), which throws on a disposed frame, while the lifecycle getter reads the
// host directly and gives an empty string instead. Collecting a call stack is split in two: the
// first half returns a promise and sends the request, and the second settles that promise once the
// answer comes.
constexpr char kVisibleState[] = "visible";
constexpr char kHiddenState[] = "hidden";
constexpr char kActiveState[] = "active";
constexpr char kPendingCommitState[] = "pending-commit";

engine::RenderFrameHostImpl* Impl(engine::RenderFrameHost* frame) {
  return static_cast<engine::RenderFrameHostImpl*>(frame);
}

}  // namespace

v8::Local<v8::Value> JsWebFrame::GetName(ScriptArguments* arguments) const {
  engine::RenderFrameHost* frame = CheckFrame(arguments);
  if (!frame)
    return v8::Undefined(arguments->isolate());
  engine::FrameTreeNode* node = Impl(frame)->frame_tree_node();
  return engine::StringToScript(arguments->isolate(),
                                node ? node->frame_name() : std::string())
      .ToLocalChecked();
}

v8::Local<v8::Value> JsWebFrame::GetVisibilityState(
    ScriptArguments* arguments) const {
  engine::RenderFrameHost* frame = CheckFrame(arguments);
  if (!frame)
    return v8::Undefined(arguments->isolate());
  // A frame's document is as visible as its page.
  engine::WebContents* contents = frame->GetWebContents();
  // Without web contents there is no page to ask, so the frame counts as hidden.
  const engine::PageVisibility visibility =
      contents ? contents->GetVisibility() : engine::PageVisibility::kHidden;
  const char* state = "";
  switch (visibility) {
    case engine::PageVisibility::kVisible:
      state = kVisibleState;
      break;
    case engine::PageVisibility::kHidden:
    case engine::PageVisibility::kOccluded:
      state = kHiddenState;
      break;
  }
  return engine::StringToScript(arguments->isolate(), state).ToLocalChecked();
}

std::string JsWebFrame::GetLifecycleState() const {
  engine::RenderFrameHost* frame = GetFrameHost();
  if (!frame)
    return std::string();
  engine::FrameTreeNode* node = Impl(frame)->frame_tree_node();
  // A host that is not its node's current one, or that has no node, counts as pending: while host
  // B waits behind the current host A, B gives "pending-commit" and A gives "active".
  return node && node->current_frame_host() == Impl(frame)
             ? kActiveState
             : kPendingCommitState;
}

v8::Local<v8::Value> JsWebFrame::CollectJavaScriptCallStack(
    ScriptArguments* arguments) {
  ScriptPromiseBase promise(arguments->isolate());
  // Taken first, because the promise is moved into the callback below and the caller still needs
  // its handle.
  v8::Local<v8::Promise> handle = promise.GetHandle();
  engine::RenderFrameHost* frame = GetFrameHost();
  engine::RenderProcessHost* process = frame ? Impl(frame)->GetProcess() : nullptr;
  // Nothing could answer without a host, a process and a bound channel, so script gets a rejected
  // promise at once rather than a throw.
  if (!frame || !process || !process->renderer_call_stack().is_bound()) {
    PromiseSettleScope scope(promise);
    std::ignore = promise.RejectWithErrorMessage(
        frame ? kWebFrameCallStackUnavailableError : kWebFrameDisposedError);
    return handle;
  }
  // A frame object gone meanwhile drops the answer (its promise stays
  // unsettled).
  process->renderer_call_stack().Call<engine::renderer_call_stack::Collect>(
      engine::CollectCallStackRecord{},
      engine::BindOnce(&JsWebFrame::OnCallStackCollected,
                       weak_factory_.GetWeakPtr(), std::move(promise)));
  return handle;
}

void JsWebFrame::OnCallStackCollected(
    ScriptPromiseBase promise,
    engine::ipc::CallResult<engine::CallStackRecord> result) {
  PromiseSettleScope scope(promise);
  // Looked up again: the frame may have been disposed, or given another host, between the request
  // and this answer.
  engine::RenderFrameHost* frame = GetFrameHost();
  if (!frame) {
    std::ignore = promise.RejectWithErrorMessage(kWebFrameGoneBeforeCallStackError);
    return;
  }
  // A failed call and an oversized stack end alike; a stack of exactly kMaxCallStackBytes still
  // passes.
  if (!result.ok() || result.reply.stack.size() > engine::kMaxCallStackBytes) {
    std::ignore = promise.RejectWithErrorMessage(kWebFrameCallStackUnavailableError);
    return;
  }
  // The process may run the scripts of several frames: the stack is this
  // frame's only when its document ran.
  const engine::GlobalFrameToken& token = frame->GetGlobalFrameToken();
  v8::Isolate* isolate = promise.isolate();
  // Both halves of the token must match the host's present one; otherwise the promise resolves to
  // null and is not rejected.
  if (result.reply.has_frame && result.reply.frame_token_high == token.high &&
      result.reply.frame_token_low == token.low) {
    std::ignore = promise.GetResolver()->Resolve(
        scope.context(),
        engine::StringToScript(isolate, result.reply.stack).ToLocalChecked());
    return;
  }
  std::ignore = promise.GetResolver()->Resolve(scope.context(), v8::Null(isolate));
}

}  // namespace vornelle

// Script frames: the frame's name, visibility and lifecycle state, and the
// collection of its script call stack.
#include <tuple>

#include "browser/api/js_web_frame.h"
#include "common/promise_settle_scope.h"
#include "common/script_arguments.h"
#include "common/script_promise_base.h"
#include "engine/binding/binding_converter.h"
#include "engine/content/browser/frame_tree_node.h"
#include "engine/content/browser/render_frame_host_impl.h"
#include "engine/content/browser/web_contents.h"
#include "engine/content/interfaces/page_view_messages.h"

namespace vornelle {

namespace {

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
  return node && node->current_frame_host() == Impl(frame)
             ? kActiveState
             : kPendingCommitState;
}

v8::Local<v8::Value> JsWebFrame::CollectJavaScriptCallStack(
    ScriptArguments* arguments) {
  ScriptPromiseBase promise(arguments->isolate());
  v8::Local<v8::Promise> handle = promise.GetHandle();
  PromiseSettleScope scope(promise);
  // The renderers serve the main process on their main thread alone, which
  // a busy page holds: nothing there can interrupt its script to read the
  // stack, so collection is not offered.
  std::ignore = promise.RejectWithErrorMessage(
      GetFrameHost() ? kWebFrameCallStackUnavailableError
                     : kWebFrameDisposedError);
  return handle;
}

}  // namespace vornelle

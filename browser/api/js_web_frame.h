// JsWebFrame: the script-facing object of one frame of a page in the main
// process (script class WebFrame). It follows its frame-tree node: when the
// node gets a new current frame host the object reports that host; when the
// host goes the object is disposed (the members that need the host throw
// until the node gets a new one). Frame objects come from the web contents
// (mainFrame, the page message events' frame), from other frame objects
// (top, parent, frames, framesInSubtree) and from the module's lookups.
//
// Ownership: owned by its wrapper. While its node lives the object holds
// its wrapper strongly, so a frame gives the same object each time; when
// the node or its web contents goes the hold is released and the wrapper is
// collected like any other. Threading: UI thread only.
#ifndef BROWSER_API_JS_WEB_FRAME_H_
#define BROWSER_API_JS_WEB_FRAME_H_

#include <cstdint>
#include <string>

#include "common/api/renderer_channel_interface.h"
#include "common/at_exit_cleanup_base.h"
#include "common/script_promise_base.h"
#include "engine/content/interfaces/renderer_call_stack.h"
#include "engine/ipc/interface_method.h"
#include "engine/base/weak_ptr.h"
#include "engine/binding/binding_template_builder.h"
#include "engine/binding/binding_wrappable.h"
#include "engine/content/browser/render_frame_host.h"
#include "engine/content/browser/web_contents_watcher.h"
#include "engine/ipc/remote.h"
#include "engine/ipc/scoped_endpoint.h"
#include "v8.h"

namespace engine {
class WebContents;
}

namespace vornelle {

class ScriptArguments;

inline constexpr char kWebFrameModuleName[] = "vornelle_web_frame";

inline constexpr char kWebFrameDisposedError[] =
    "The frame's document is gone: the WebFrame was disposed";
inline constexpr char kWebFrameUserGestureError[] =
    "The second argument (userGesture) must be a boolean";
inline constexpr char kWebFrameAppNotReadyError[] =
    "Frames can only be looked up after the application is ready";
inline constexpr char kWebFrameCallStackUnavailableError[] =
    "The frame's script call stack cannot be collected: its renderer does not "
    "answer";
inline constexpr char kWebFrameGoneBeforeCallStackError[] =
    "The frame's document went before its call stack came";

class JsWebFrame : public engine::BindingWrappable,
                   public engine::WebContentsWatcher,
                   public AtExitCleanupBase {
 public:
  static constexpr engine::BindingTypeInfo kBindingTypeInfo = {"WebFrame"};

  // The wrapper of `frame`'s object, made when it has none; empty for a
  // null frame or when no wrapper can be made.
  static v8::MaybeLocal<v8::Object> FromOrCreate(v8::Isolate* isolate,
                                                 engine::RenderFrameHost* frame);
  // The object that reports `frame` now, or null. Never creates.
  static JsWebFrame* FromFrameHost(const engine::RenderFrameHost* frame);
  // The object of the frame-tree node `node_id`, or null. Never creates.
  static JsWebFrame* FromFrameTreeNodeId(int32_t node_id);
  // The object behind `value` (a WebFrame's wrapper), or null.
  static JsWebFrame* FromScriptValue(v8::Isolate* isolate,
                                     v8::Local<v8::Value> value);
  // The frame host that the WebFrame `value` reports now; null for another
  // value or a frame that went.
  static engine::RenderFrameHost* FrameHostOfScriptValue(
      v8::Isolate* isolate,
      v8::Local<v8::Value> value);

  // Emits `name` with a new preventable event (nothing more) on the
  // wrapper; true when a listener prevented it. False without a wrapper. A
  // listener may destroy the page.
  bool EmitFrameEvent(const char* name);

  // The frame host the object reports; null while disposed.
  engine::RenderFrameHost* GetFrameHost() const;

  static v8::Local<v8::FunctionTemplate> GetClassTemplate(v8::Isolate* isolate);
  static engine::BindingTemplateBuilder CreateObjectTemplateBuilder(
      v8::Isolate* isolate);

  JsWebFrame(const JsWebFrame&) = delete;
  JsWebFrame& operator=(const JsWebFrame&) = delete;
  ~JsWebFrame() override;

  // engine::BindingWrappable:
  const engine::BindingTypeInfo* GetTypeInfo() const override {
    return &kBindingTypeInfo;
  }

  // The script members.
  bool IsDisposed() const { return disposed_; }
  bool IsDetached() const { return detached_; }
  int32_t GetFrameTreeNodeId() const { return node_id_; }
  v8::Local<v8::Value> GetOsProcessId(ScriptArguments* arguments) const;
  v8::Local<v8::Value> GetProcessId(ScriptArguments* arguments) const;
  v8::Local<v8::Value> GetRoutingId(ScriptArguments* arguments) const;
  v8::Local<v8::Value> GetUrl(ScriptArguments* arguments) const;
  v8::Local<v8::Value> GetOrigin(ScriptArguments* arguments) const;
  v8::Local<v8::Value> GetTopFrame(ScriptArguments* arguments) const;
  v8::Local<v8::Value> GetParentFrame(ScriptArguments* arguments) const;
  v8::Local<v8::Value> GetChildFrames(ScriptArguments* arguments) const;
  v8::Local<v8::Value> GetSubtreeFrames(ScriptArguments* arguments) const;
  // The frame's state (js_web_frame_state.cc): its name, its document's
  // visibility ("visible" or "hidden"), its lifecycle state's name ("active"
  // for the node's current host, "pending-commit" for a host on its way in;
  // "" once disposed, never throwing).
  v8::Local<v8::Value> GetName(ScriptArguments* arguments) const;
  v8::Local<v8::Value> GetVisibilityState(ScriptArguments* arguments) const;
  std::string GetLifecycleState() const;
  // collectJavaScriptCallStack(): a promise of the script call stack that
  // runs in the frame's document now (null when another document's script,
  // or none, runs in its renderer).
  v8::Local<v8::Value> CollectJavaScriptCallStack(ScriptArguments* arguments);
  void OnCallStackCollected(
      ScriptPromiseBase promise,
      engine::ipc::CallResult<engine::CallStackRecord> result);
  // executeJavaScript(code[, userGesture]): a promise of the completion
  // value of `code` run in the frame's page world.
  v8::Local<v8::Value> ExecuteJavaScript(ScriptArguments* arguments);
  // send(internal, channel, value): the value to the frame's page script.
  void Send(ScriptArguments* arguments);
  // postMessage(channel, message[, transfer]): with PortEnds transferred.
  void PostMessage(ScriptArguments* arguments);

 private:
  explicit JsWebFrame(engine::RenderFrameHost* frame);

  // engine::BindingWrappable:
  engine::BindingTemplateBuilder GetObjectTemplateBuilder(
      v8::Isolate* isolate) override;

  // Binds the channel to the frame's renderer when it is unbound and hands
  // its other end to the renderer once the renderer-side frame lives (what
  // was sent before waits in the pipe, in order).
  void EnsureRendererChannel();
  void ResetRendererChannel();

  // engine::WebContentsWatcher:
  void RenderFrameCreated(engine::RenderFrameHost* frame) override;
  void RenderFrameDeleted(engine::RenderFrameHost* frame) override;
  void RenderFrameHostChanged(engine::RenderFrameHost* old_host,
                              engine::RenderFrameHost* new_host) override;
  void WebContentsDestroyed() override;

  // The host, or null after throwing kWebFrameDisposedError.
  engine::RenderFrameHost* CheckFrame(ScriptArguments* arguments) const;
  // Leaves the registries' node entry and lets the wrapper go (the node or
  // the contents is gone).
  void Unregister();

  // Held while the node lives (see the file comment).
  v8::Global<v8::Object> wrapper_handle_;
  const int32_t node_id_;
  engine::GlobalFrameToken token_;
  engine::WebContents* contents_;
  bool disposed_ = false;
  bool detached_ = false;
  engine::ipc::Remote<RendererChannel> channel_;
  // The renderer's end of `channel_` until it can be handed over.
  engine::ipc::ScopedEndpoint pending_channel_end_;
  engine::WeakPtrFactory<JsWebFrame> weak_factory_{this};
};

// Initialiser of the built-in module: the WebFrame class and fromIds(
// processId, routingId), findByIds(processId, routingId),
// findByFrameTreeNodeId(id).
void InitializeWebFrameModule(v8::Local<v8::Object> exports,
                              v8::Local<v8::Value> module,
                              v8::Local<v8::Context> context,
                              void* priv);

}  // namespace vornelle

#endif  // BROWSER_API_JS_WEB_FRAME_H_

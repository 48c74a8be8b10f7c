// Script frames: one object per frame-tree node, its identity, state and
// relations, and the module's lookups.
#include "browser/api/js_web_frame.h"

#include <map>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "browser/api/member_function_template.h"
#include "browser/api/script_class_export.h"
#include "browser/app_lifecycle.h"
#include "common/api/module_function.h"
#include "common/api/port_end.h"
#include "common/converters/referrer_converters.h"
#include "common/event_emission.h"
#include "common/event_emitter.h"
#include "common/promise_settle_scope.h"
#include "common/script_promise_base.h"
#include "common/script_arguments.h"
#include "engine/base/bind.h"
#include "engine/binding/binding_converter.h"
#include "engine/content/common/structured_clone_message.h"
#include "engine/content/browser/frame_tree_node.h"
#include "engine/content/browser/render_frame_host_impl.h"
#include "engine/content/browser/render_process_host.h"
#include "engine/content/browser/web_contents.h"

namespace vornelle {
namespace {

// UI thread only.
std::unordered_map<int32_t, JsWebFrame*>& NodeMap() {
  // The map is allocated once and not freed, so it has no destructor to run at process exit while
  // frame objects may still erase themselves from it.
  static auto* map = new std::unordered_map<int32_t, JsWebFrame*>();
  return *map;
}
// Keyed by the token of the host an object stands for. Unlike NodeMap(), it also takes objects
// made for a host that is not the current one of its node.
std::map<engine::GlobalFrameToken, JsWebFrame*>& TokenMap() {
  static auto* map = new std::map<engine::GlobalFrameToken, JsWebFrame*>();
  return *map;
}

// Erases the entry under `key` if it names `frame`. The maps are filled with emplace, which keeps
// an entry that is already there, so a key an object holds may name another object, and erasing by
// key alone would drop that one. It also makes a second call for the same object harmless: the
// destructor repeats what Unregister() has done.
template <typename Map, typename Key>
void EraseIfNames(Map& map, const Key& key, const JsWebFrame* frame) {
  auto it = map.find(key);
  if (it != map.end() && it->second == frame)
    map.erase(it);
}

// An unchecked downcast that also drops const. A null pointer stays null, but most callers use the
// result at once and so need a real host.
engine::RenderFrameHostImpl* Impl(const engine::RenderFrameHost* frame) {
  return static_cast<engine::RenderFrameHostImpl*>(
      const_cast<engine::RenderFrameHost*>(frame));
}

// The id of the host's frame-tree node, or -1 for a host without a node. `frame` must not be null.
int32_t NodeIdOf(const engine::RenderFrameHost* frame) {
  engine::FrameTreeNode* node = Impl(frame)->frame_tree_node();
  return node ? node->GetId() : -1;
}

// Whether `frame` is the current host of its node (else it is on its way
// in or out, and is known by its token only).
bool IsCurrentHost(const engine::RenderFrameHost* frame) {
  engine::FrameTreeNode* node = Impl(frame)->frame_tree_node();
  return node && node->current_frame_host() == Impl(frame);
}

// The wrapper for `frame`, made on demand. A null frame is allowed and gives null, as does a host
// for which FromOrCreate() returns nothing.
v8::Local<v8::Value> FrameOrNull(v8::Isolate* isolate,
                                 engine::RenderFrameHost* frame) {
  v8::Local<v8::Object> wrapper;
  if (JsWebFrame::FromOrCreate(isolate, frame).ToLocal(&wrapper))
    return wrapper;
  return v8::Null(isolate);
}

// Builds an array of wrappers in the order of `frames`. It is all or nothing: one host without a
// wrapper turns the whole result into an empty array, so script does not see a list with holes.
v8::Local<v8::Value> FrameList(
    v8::Isolate* isolate,
    const std::vector<engine::RenderFrameHost*>& frames) {
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  v8::Local<v8::Array> array =
      v8::Array::New(isolate, static_cast<int>(frames.size()));
  uint32_t index = 0;
  for (engine::RenderFrameHost* frame : frames) {
    v8::Local<v8::Object> wrapper;
    if (!JsWebFrame::FromOrCreate(isolate, frame).ToLocal(&wrapper))
      return v8::Array::New(isolate);
    // Check() ends the process if the store fails. The array is fresh and the index is within its
    // length, so no script can get in the way of the store.
    array->Set(context, index++, wrapper).Check();
  }
  return array;
}

// False leaves an exception pending, so the caller must return at once. A missing lifecycle object
// counts as not ready.
bool CheckReady(ScriptArguments* arguments) {
  AppLifecycle* lifecycle = AppLifecycle::Get();
  if (lifecycle && lifecycle->IsReady())
    return true;
  arguments->ThrowErrorWithMessage(kWebFrameAppNotReadyError);
  return false;
}

// The two integer arguments of a lookup by ids; false after throwing.
bool ReadIds(ScriptArguments* arguments, int32_t* process_id,
             int32_t* routing_id) {
  // GetNext() moves through the arguments in order, so processId has to be read before routingId.
  // The number given to ThrowArgumentType() is the argument's position, counted from zero.
  if (!arguments->GetNext(process_id)) {
    ThrowArgumentType(arguments, 0, "processId", "an integer");
    return false;
  }
  if (!arguments->GetNext(routing_id)) {
    ThrowArgumentType(arguments, 1, "routingId", "an integer");
    return false;
  }
  return true;
}

}  // namespace

// static
v8::MaybeLocal<v8::Object> JsWebFrame::FromOrCreate(
    v8::Isolate* isolate,
    engine::RenderFrameHost* frame) {
  // The constructor adds a watcher to the web contents without a null check, so a host that has
  // none must be turned away here.
  if (!frame || !frame->GetWebContents())
    return {};
  // The current host is looked up by node, because one object stays with the node while its hosts
  // change. Another host of that node is looked up by token, since its node id would find the
  // current host's object. For example, if node 7 has current host A and incoming host B, A gives
  // the object in NodeMap() and B gets a detached object of its own.
  JsWebFrame* found = IsCurrentHost(frame)
                          ? FromFrameTreeNodeId(NodeIdOf(frame))
                          : FromFrameHost(frame);
  if (found)
    return found->GetWrapper(isolate);
  auto* created = new JsWebFrame(frame);
  v8::Local<v8::Object> wrapper;
  if (!created->GetWrapper(isolate).ToLocal(&wrapper))
    return {};
  // This handle keeps the wrapper, and with it the object, alive even when script holds no
  // reference. Unregister() lets go of it.
  created->wrapper_handle_.Reset(isolate, wrapper);
  return wrapper;
}

// static
JsWebFrame* JsWebFrame::FromFrameHost(const engine::RenderFrameHost* frame) {
  // Null is accepted so that the result of a host search can be passed in directly, as findByIds
  // does.
  if (!frame)
    return nullptr;
  auto it = TokenMap().find(frame->GetGlobalFrameToken());
  return it == TokenMap().end() ? nullptr : it->second;
}

// static
JsWebFrame* JsWebFrame::FromFrameTreeNodeId(int32_t node_id) {
  // A pure lookup that creates nothing. It finds objects made for a host that was current at the
  // time and not unregistered since.
  auto it = NodeMap().find(node_id);
  return it == NodeMap().end() ? nullptr : it->second;
}

// `frame` must be non-null and have a web contents; FromOrCreate() checks both. Whether the host
// is current is decided here once, and it settles which maps the object enters.
JsWebFrame::JsWebFrame(engine::RenderFrameHost* frame)
    : node_id_(NodeIdOf(frame)),
      token_(frame->GetGlobalFrameToken()),
      contents_(frame->GetWebContents()),
      detached_(!IsCurrentHost(frame)) {
  contents_->AddWatcher(this);
  // A detached object stays out of the node map: under its node id it would be taken for the
  // object of the node's current host.
  if (!detached_)
    NodeMap().emplace(node_id_, this);
  TokenMap().emplace(token_, this);
}

// After WebContentsDestroyed() the contents pointer is null and the watcher is already gone, so
// just the map cleanup is repeated, without effect.
JsWebFrame::~JsWebFrame() {
  EraseIfNames(NodeMap(), node_id_, this);
  EraseIfNames(TokenMap(), token_, this);
  if (contents_)
    contents_->RemoveWatcher(this);
}

// Emits on the wrapper and passes on the result of EmitPreventableEvent(). With no isolate,
// wrapper or creation context there is nothing to emit on, and the result is false.
bool JsWebFrame::EmitFrameEvent(const char* name) {
  v8::Isolate* isolate = v8::Isolate::GetCurrent();
  if (!isolate)
    return false;
  v8::HandleScope scope(isolate);
  v8::Local<v8::Object> wrapper;
  v8::Local<v8::Context> context;
  if (!GetExistingWrapper(isolate).ToLocal(&wrapper) ||
      !wrapper->GetCreationContext().ToLocal(&context)) {
    return false;
  }
  // The caller may be native code with no context entered, so the wrapper's own context is entered
  // for the listeners.
  v8::Context::Scope context_scope(context);
  return EmitPreventableEvent(isolate, wrapper, name);
}

// static
JsWebFrame* JsWebFrame::FromScriptValue(v8::Isolate* isolate,
                                        v8::Local<v8::Value> value) {
  // The type check comes before unwrapping, so a value of another kind gives null. Nothing is
  // thrown here; the caller decides what a null means.
  JsWebFrame* frame = nullptr;
  if (value.IsEmpty() ||
      !engine::IsBindingWrapperOfType(value, &kBindingTypeInfo) ||
      !engine::UnwrapBindingObject(isolate, value, &frame)) {
    return nullptr;
  }
  return frame;
}

// static
engine::RenderFrameHost* JsWebFrame::FrameHostOfScriptValue(
    v8::Isolate* isolate,
    v8::Local<v8::Value> value) {
  // Null stands both for a value that is not a frame and for a frame whose host is gone.
  JsWebFrame* frame = FromScriptValue(isolate, value);
  return frame ? frame->GetFrameHost() : nullptr;
}

// The host is searched for by token on each call and no pointer to it is stored, so a deleted host
// gives null and not a dangling pointer. The disposed flag comes first because
// RenderFrameDeleted() sets it while the host may still be findable.
engine::RenderFrameHost* JsWebFrame::GetFrameHost() const {
  return disposed_ ? nullptr : engine::FindFrameHostByGlobalToken(token_);
}

// On null an exception is already pending. The getters then return undefined, a value script does
// not get to see.
engine::RenderFrameHost* JsWebFrame::CheckFrame(
    ScriptArguments* arguments) const {
  engine::RenderFrameHost* frame = GetFrameHost();
  if (!frame)
    arguments->ThrowErrorWithMessage(kWebFrameDisposedError);
  return frame;
}

// The end of the object's registered life. With its node entry gone, RenderFrameHostChanged() no
// longer accepts it, so a disposed flag set here is not cleared again.
void JsWebFrame::Unregister() {
  EraseIfNames(NodeMap(), node_id_, this);
  EraseIfNames(TokenMap(), token_, this);
  disposed_ = true;
  detached_ = true;
  // The wrapper may be collected from now on, and this object with it.
  wrapper_handle_.Reset();
}

// Works in two steps: make the endpoint pair if there is none, then hand the far end to the
// renderer once the frame is live. It may be called repeatedly; a call after the hand-over changes
// nothing. A message sent before the frame is live goes into our end while the far end waits in
// pending_channel_end_.
void JsWebFrame::EnsureRendererChannel() {
  if (disposed_)
    return;
  if (!channel_.is_bound()) {
    auto [ours, theirs] = engine::ipc::ScopedEndpoint::CreatePair();
    channel_.Bind(engine::ipc::PendingRemote<RendererChannel>(std::move(ours)));
    pending_channel_end_ = std::move(theirs);
    // A renderer that closes its end leaves the next send a fresh pair.
    channel_.set_disconnect_handler(engine::BindOnce(
        [](engine::WeakPtr<JsWebFrame> frame) {
          if (frame)
            frame->ResetRendererChannel();
        },
        weak_factory_.GetWeakPtr()));
  }
  // No end is waiting, so the renderer already has it.
  if (!pending_channel_end_.is_valid())
    return;
  engine::RenderFrameHost* frame = GetFrameHost();
  // If the frame is not live, the far end stays where it is, and RenderFrameCreated() calls this
  // method again to deliver it.
  if (frame && Impl(frame)->IsRenderFrameLive()) {
    Impl(frame)->GetRemoteAssociatedInterface(RendererChannel::kName,
                                              std::move(pending_channel_end_));
  }
}

// Both ends go together, and with them any messages in a pair whose far end was not yet handed
// over. The next EnsureRendererChannel() starts with a new pair.
void JsWebFrame::ResetRendererChannel() {
  channel_.reset();
  pending_channel_end_.reset();
}

void JsWebFrame::RenderFrameCreated(engine::RenderFrameHost* frame) {
  // The watcher hears of other frames in the same web contents too, hence the token check. An
  // unbound channel means nothing has been sent, so no pair is made just because a frame appeared.
  if (frame && frame->GetGlobalFrameToken() == token_ && channel_.is_bound())
    EnsureRendererChannel();
}

void JsWebFrame::RenderFrameDeleted(engine::RenderFrameHost* frame) {
  // After a host swap token_ already names the new host, so the deletion of the old one ends here.
  // For example, when a node goes from host A to B, RenderFrameHostChanged() stores B's token, and
  // deleting A then leaves the object alone.
  if (!frame || frame->GetGlobalFrameToken() != token_)
    return;
  ResetRendererChannel();
  disposed_ = true;
  detached_ = true;
  // The node's current host goes only with the node (a removed sub-frame);
  // a node that gets no new host leaves the lookups.
  engine::FrameTreeNode* node = engine::FrameTreeNode::FromId(node_id_);
  // If the node has another current host, the map entries stay, so that a later
  // RenderFrameHostChanged() can still find the object by its node and give it a new host. The
  // frame pointer is compared here, not followed.
  if (!node || node->current_frame_host() == Impl(frame))
    Unregister();
}

void JsWebFrame::RenderFrameHostChanged(engine::RenderFrameHost* old_host,
                                        engine::RenderFrameHost* new_host) {
  // Passes over a change without a new host and changes in other nodes. The last test leaves out
  // detached objects of the same node: they stay tied to the host they were made for.
  if (!new_host || NodeIdOf(new_host) != node_id_ ||
      FromFrameTreeNodeId(node_id_) != this) {
    return;
  }
  // token_ is the key of the present entry, so the entry must be erased before token_ is
  // overwritten; afterwards the old key would be lost and the entry would remain.
  EraseIfNames(TokenMap(), token_, this);
  token_ = new_host->GetGlobalFrameToken();
  TokenMap().emplace(token_, this);
  // The former host may have been deleted first, which set the flag; with a new host the object is
  // usable again.
  disposed_ = false;
  // The old pair led to the former host. Dropping it makes the next send open a pair to the new
  // one.
  ResetRendererChannel();
}

void JsWebFrame::WebContentsDestroyed() {
  ResetRendererChannel();
  // The watcher must be removed while the pointer is still valid. Setting it to null then keeps
  // the destructor from touching the destroyed contents. Unregister() comes last because it
  // releases the wrapper that keeps this object alive.
  contents_->RemoveWatcher(this);
  contents_ = nullptr;
  Unregister();
}

v8::Local<v8::Value> JsWebFrame::GetOsProcessId(
    ScriptArguments* arguments) const {
  engine::RenderFrameHost* frame = CheckFrame(arguments);
  if (!frame)
    return v8::Undefined(arguments->isolate());
  // A host without a process reports -1 and does not throw; only a missing host does that.
  engine::RenderProcessHost* process = Impl(frame)->GetProcess();
  return v8::Integer::New(arguments->isolate(),
                          process ? process->GetPid() : -1);
}

v8::Local<v8::Value> JsWebFrame::GetProcessId(
    ScriptArguments* arguments) const {
  engine::RenderFrameHost* frame = CheckFrame(arguments);
  if (!frame)
    return v8::Undefined(arguments->isolate());
  // Read from the host found just now, so the value can change when the node gets a new host,
  // while node_id_ stays the same.
  return v8::Integer::New(arguments->isolate(), frame->GetProcessId());
}

v8::Local<v8::Value> JsWebFrame::GetRoutingId(
    ScriptArguments* arguments) const {
  engine::RenderFrameHost* frame = CheckFrame(arguments);
  if (!frame)
    return v8::Undefined(arguments->isolate());
  return v8::Integer::New(arguments->isolate(), frame->GetRoutingId());
}

v8::Local<v8::Value> JsWebFrame::GetUrl(ScriptArguments* arguments) const {
  engine::RenderFrameHost* frame = CheckFrame(arguments);
  if (!frame)
    return v8::Undefined(arguments->isolate());
  // ToLocalChecked() ends the process if no string could be made, so a failure here does not reach
  // script as an exception.
  return engine::StringToScript(arguments->isolate(),
                                Impl(frame)->GetLastCommittedUrl().spec())
      .ToLocalChecked();
}

v8::Local<v8::Value> JsWebFrame::GetOrigin(ScriptArguments* arguments) const {
  engine::RenderFrameHost* frame = CheckFrame(arguments);
  if (!frame)
    return v8::Undefined(arguments->isolate());
  return engine::StringToScript(arguments->isolate(),
                                Impl(frame)->GetLastCommittedOrigin())
      .ToLocalChecked();
}

v8::Local<v8::Value> JsWebFrame::GetTopFrame(
    ScriptArguments* arguments) const {
  engine::RenderFrameHost* frame = CheckFrame(arguments);
  if (!frame)
    return v8::Undefined(arguments->isolate());
  engine::RenderFrameHostImpl* top = Impl(frame);
  // Climbs until a host has no parent. From C inside B inside A the result is A's object; for A
  // itself the loop does not run and the result is A's own object.
  while (top->GetParent())
    top = top->GetParent();
  return FrameOrNull(arguments->isolate(), top);
}

v8::Local<v8::Value> JsWebFrame::GetParentFrame(
    ScriptArguments* arguments) const {
  engine::RenderFrameHost* frame = CheckFrame(arguments);
  if (!frame)
    return v8::Undefined(arguments->isolate());
  // A frame without a parent passes null on, and script gets null. That differs from a disposed
  // frame, which throws.
  return FrameOrNull(arguments->isolate(), Impl(frame)->GetParent());
}

v8::Local<v8::Value> JsWebFrame::GetChildFrames(
    ScriptArguments* arguments) const {
  engine::RenderFrameHost* frame = CheckFrame(arguments);
  if (!frame)
    return v8::Undefined(arguments->isolate());
  // Direct children only. They are copied into a vector of base-class pointers because that is
  // what FrameList() takes.
  std::vector<engine::RenderFrameHost*> children;
  for (engine::RenderFrameHostImpl* child : Impl(frame)->GetChildren())
    children.push_back(child);
  return FrameList(arguments->isolate(), children);
}

v8::Local<v8::Value> JsWebFrame::GetSubtreeFrames(
    ScriptArguments* arguments) const {
  engine::RenderFrameHost* frame = CheckFrame(arguments);
  if (!frame)
    return v8::Undefined(arguments->isolate());
  std::vector<engine::RenderFrameHost*> subtree;
  // A host without a node gives an empty array, and nodes that have no current host are left out.
  if (engine::FrameTreeNode* node = Impl(frame)->frame_tree_node()) {
    for (engine::FrameTreeNode* each : node->SubtreeNodes()) {
      if (engine::RenderFrameHost* host = each->current_frame_host())
        subtree.push_back(host);
    }
  }
  return FrameList(arguments->isolate(), subtree);
}

// Wrong arguments throw at once, but a frame that is gone gives a rejected promise, so callers
// have to expect both.
v8::Local<v8::Value> JsWebFrame::ExecuteJavaScript(
    ScriptArguments* arguments) {
  v8::Isolate* isolate = arguments->isolate();
  std::string code;
  if (!arguments->GetNext(&code)) {
    ThrowArgumentType(arguments, 0, "code", "a string");
    return v8::Undefined(isolate);
  }
  bool user_gesture = false;
  v8::Local<v8::Value> flag;
  // The flag is optional, and an explicit undefined counts as left out. Null does not: it is not a
  // boolean, so it throws.
  if (arguments->GetNext(&flag) && !flag->IsUndefined()) {
    if (!flag->IsBoolean()) {
      arguments->ThrowTypeErrorWithMessage(kWebFrameUserGestureError);
      return v8::Undefined(isolate);
    }
    user_gesture = flag->IsTrue();
  }
  ScriptPromiseBase promise(isolate);
  // The handle must be taken now, because the promise itself is moved into the callback below.
  v8::Local<v8::Promise> handle = promise.GetHandle();
  engine::RenderFrameHost* frame = GetFrameHost();
  if (!frame) {
    PromiseSettleScope scope(promise);
    std::ignore = promise.RejectWithErrorMessage(kWebFrameDisposedError);
    return handle;
  }
  engine::FrameScriptParams params;
  params.source = std::move(code);
  params.user_gesture = user_gesture;
  // The callback owns the promise and captures nothing of this object, so the result can still
  // settle it after the frame object is gone.
  frame->ExecuteScript(
      std::move(params),
      engine::BindOnce(
          [](ScriptPromiseBase promise, engine::FrameScriptResult result) {
            PromiseSettleScope scope(promise);
            if (!result.succeeded) {
              std::ignore = promise.RejectWithErrorMessage(result.error);
              return;
            }
            // An empty message stands for undefined. A message that cannot be turned back into a
            // value also resolves as undefined, so the promise is not left pending.
            v8::Local<v8::Value> value =
                result.value.size()
                    ? CloneableMessageToScriptValue(promise.isolate(),
                                                    result.value)
                    : v8::Undefined(promise.isolate()).As<v8::Value>();
            if (value.IsEmpty())
              value = v8::Undefined(promise.isolate());
            std::ignore =
                promise.GetResolver()->Resolve(scope.context(), value);
          },
          std::move(promise)));
  return handle;
}

void JsWebFrame::Send(ScriptArguments* arguments) {
  v8::Isolate* isolate = arguments->isolate();
  v8::Local<v8::Value> internal;
  std::string channel;
  v8::Local<v8::Value> value;
  if (!arguments->GetNext(&internal)) {
    ThrowArgumentType(arguments, 0, "internal", "a boolean");
    return;
  }
  if (!arguments->GetNext(&channel)) {
    ThrowArgumentType(arguments, 1, "channel", "a string");
    return;
  }
  if (!arguments->GetNext(&value)) {
    ThrowArgumentType(arguments, 2, "value", "given");
    return;
  }
  // The clone comes first: an uncloneable value throws also on a disposed
  // frame.
  engine::StructuredCloneMessage message;
  if (!ScriptValueToCloneableMessage(isolate, value, &message))
    return;
  // Cloning can run getters in script, so the frame is checked after it, when no more script runs
  // before the send.
  if (!CheckFrame(arguments))
    return;
  // This needs the check above: on a disposed object it returns early, and the send below would
  // have no bound channel.
  EnsureRendererChannel();
  RendererDeliverParams params;
  // Whatever value was given is coerced by script rules and not refused: 0 becomes false, and the
  // string "no" becomes true.
  params.internal = internal->BooleanValue(isolate);
  params.channel = std::move(channel);
  params.arguments.assign(message.data(), message.data() + message.size());
  channel_.Send<renderer_channel::Deliver>(std::move(params));
}

void JsWebFrame::PostMessage(ScriptArguments* arguments) {
  v8::Isolate* isolate = arguments->isolate();
  std::string channel;
  v8::Local<v8::Value> message;
  if (!arguments->GetNext(&channel)) {
    ThrowArgumentType(arguments, 0, "channel", "a string");
    return;
  }
  if (!arguments->GetNext(&message)) {
    ThrowArgumentType(arguments, 1, "message", "given");
    return;
  }
  v8::Local<v8::Value> transfer;
  v8::MaybeLocal<v8::Value> maybe_transfer;
  // Without a third argument the handle stays empty, which tells BuildMessageRecord() that no
  // transfer list was given.
  if (arguments->GetNext(&transfer))
    maybe_transfer = transfer;
  RendererDeliverWithPortsParams params;
  params.channel = std::move(channel);
  // Every transferred port is checked before any is detached.
  if (!JsPortEnd::BuildMessageRecord(isolate, message, maybe_transfer, nullptr,
                                     &params.message)) {
    return;
  }
  if (!CheckFrame(arguments))
    return;  // the detached ports close with the record
  EnsureRendererChannel();
  channel_.Send<renderer_channel::DeliverWithPorts>(std::move(params));
}

// static
v8::Local<v8::FunctionTemplate> JsWebFrame::GetClassTemplate(
    v8::Isolate* isolate) {
  // Uses the same type info that FromScriptValue() tests against, which is how wrappers made from
  // this template are recognised there.
  return GetEventEmitterClassTemplate(isolate, &kBindingTypeInfo);
}

engine::BindingTemplateBuilder JsWebFrame::GetObjectTemplateBuilder(
    v8::Isolate* isolate) {
  return CreateObjectTemplateBuilder(isolate);
}

// static
engine::BindingTemplateBuilder JsWebFrame::CreateObjectTemplateBuilder(
    v8::Isolate* isolate) {
  const char* type_name = kBindingTypeInfo.type_name;
  auto member = [isolate, type_name](auto callback) {
    return CreateMemberFunctionTemplate(isolate, std::move(callback),
                                        type_name);
  };
  engine::BindingTemplateBuilder builder =
      CreateEventEmitterObjectTemplateBuilder(isolate, &kBindingTypeInfo);
  builder.SetValue("isDisposed", member(&JsWebFrame::IsDisposed))
      .SetValue("executeJavaScript", member(&JsWebFrame::ExecuteJavaScript))
      .SetValue("collectJavaScriptCallStack",
                member(&JsWebFrame::CollectJavaScriptCallStack))
      .SetValue("send", member(&JsWebFrame::Send))
      .SetValue("postMessage", member(&JsWebFrame::PostMessage));
  // Read-only properties.
  v8::Local<v8::ObjectTemplate> instance =
      GetClassTemplate(isolate)->InstanceTemplate();
  // Registers a getter without a setter, so an assignment from script does not change the value;
  // in strict mode it throws. The getters run on every read, and several of them throw once the
  // frame is gone.
  auto property = [&](const char* name, v8::Local<v8::FunctionTemplate> getter) {
    instance->SetAccessorProperty(
        engine::InternalizedStringToScript(isolate, name), getter);
  };
  property("detached", member(&JsWebFrame::IsDetached));
  property("frameTreeNodeId", member(&JsWebFrame::GetFrameTreeNodeId));
  property("osProcessId", member(&JsWebFrame::GetOsProcessId));
  property("processId", member(&JsWebFrame::GetProcessId));
  property("routingId", member(&JsWebFrame::GetRoutingId));
  property("url", member(&JsWebFrame::GetUrl));
  property("origin", member(&JsWebFrame::GetOrigin));
  property("top", member(&JsWebFrame::GetTopFrame));
  property("parent", member(&JsWebFrame::GetParentFrame));
  property("frames", member(&JsWebFrame::GetChildFrames));
  property("framesInSubtree", member(&JsWebFrame::GetSubtreeFrames));
  property("name", member(&JsWebFrame::GetName));
  property("visibilityState", member(&JsWebFrame::GetVisibilityState));
  property("lifecycleState", member(&JsWebFrame::GetLifecycleState));
  return builder;
}

// Adds three lookups and the class to the exports. fromIds creates a missing frame object, whereas
// the two find functions return just what is already registered.
void InitializeWebFrameModule(v8::Local<v8::Object> exports,
                              v8::Local<v8::Value> module,
                              v8::Local<v8::Context> context,
                              void* priv) {
  v8::Isolate* isolate = context->GetIsolate();
  v8::HandleScope scope(isolate);
  v8::Context::Scope context_scope(context);
  SetModuleFunction(
      context, exports, "fromIds",
      [](v8::Isolate* isolate,
         ScriptArguments* arguments) -> v8::Local<v8::Value> {
        int32_t process_id = 0;
        int32_t routing_id = 0;
        // Readiness is tested first, so before the app is ready that error wins over one about the
        // arguments. The null returned here goes with a pending exception.
        if (!CheckReady(arguments) ||
            !ReadIds(arguments, &process_id, &routing_id)) {
          return v8::Null(isolate);
        }
        engine::RenderFrameHost* frame =
            engine::FindFrameHostByRoutingId(process_id, routing_id);
        // No host with these ids gives undefined, while a host that cannot be given an object
        // gives null.
        if (!frame)
          return v8::Undefined(isolate);
        return FrameOrNull(isolate, frame);
      });
  SetModuleFunction(
      context, exports, "findByIds",
      [](v8::Isolate* isolate,
         ScriptArguments* arguments) -> v8::Local<v8::Value> {
        int32_t process_id = 0;
        int32_t routing_id = 0;
        if (!CheckReady(arguments) ||
            !ReadIds(arguments, &process_id, &routing_id)) {
          return v8::Null(isolate);
        }
        // The search may find no host; FromFrameHost() turns that into null, so an unknown host
        // and a host without an object both end in null.
        JsWebFrame* frame = JsWebFrame::FromFrameHost(
            engine::FindFrameHostByRoutingId(process_id, routing_id));
        v8::Local<v8::Object> wrapper;
        if (frame && frame->GetWrapper(isolate).ToLocal(&wrapper))
          return wrapper;
        return v8::Null(isolate);
      });
  SetModuleFunction(
      context, exports, "findByFrameTreeNodeId",
      [](v8::Isolate* isolate,
         ScriptArguments* arguments) -> v8::Local<v8::Value> {
        int32_t node_id = 0;
        if (!CheckReady(arguments))
          return v8::Null(isolate);
        if (!arguments->GetNext(&node_id)) {
          ThrowArgumentType(arguments, 0, "frameTreeNodeId", "an integer");
          return v8::Null(isolate);
        }
        JsWebFrame* frame = JsWebFrame::FromFrameTreeNodeId(node_id);
        v8::Local<v8::Object> wrapper;
        if (frame && frame->GetWrapper(isolate).ToLocal(&wrapper))
          return wrapper;
        return v8::Null(isolate);
      });
  ExportScriptClass<JsWebFrame>(isolate, context, exports, "WebFrame");
}

}  // namespace vornelle

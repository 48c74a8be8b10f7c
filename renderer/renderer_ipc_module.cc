// The renderer's message module and its FrameIpc objects.
#include "renderer/renderer_ipc_module.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "common/promise_settle_scope.h"
#include "common/script_promise_base.h"
#include "common/structured_clone.h"
#include "engine/base/bind.h"
#include "engine/base/command_line.h"
#include "engine/base/single_thread_task_runner.h"
#include "engine/binding/binding_argument_cursor.h"
#include "engine/binding/binding_function_template.h"
#include "engine/binding/unwrap_binding_object.h"
#include "engine/content/child/engine_test_control_switch.h"
#include "engine/content/common/content_switches.h"
#include "engine/content/common/structured_clone_message.h"
#include "engine/content/renderer/dom_message_port.h"
#include "engine/content/renderer/renderer_frame.h"
#include "engine/ipc/scoped_endpoint.h"
#include "node.h"
#include "renderer/context_bridge_module.h"
#include "renderer/embedder_sandboxed_renderer_client.h"
#include "renderer/preload_realm_installers.h"

namespace vornelle {
namespace {

// Gives page script an object that sends cloned values to the main process over a channel asked of
// its frame. Script calls enter through Dispatch, which finds the live object, counts the call and
// runs a method that turns the value into bytes and sends them. An asynchronous request leaves its
// promise with the reply callback, so that losing the channel settles it too. Both frame observer
// callbacks end in Release, which drops the channel at once but puts off deletion while a call is
// running. For a context without Node, the installer places the module's exports in the context's
// module cache.
v8::Local<v8::String> ScriptString(v8::Isolate* isolate,
                                   std::string_view text) {
  return v8::String::NewFromUtf8(isolate, text.data(),
                                 v8::NewStringType::kNormal,
                                 static_cast<int>(text.size()))
      .FromMaybe(v8::String::Empty(isolate));
}

// The exception is only scheduled: C++ carries on after this returns, so the caller has to go back
// to script without running more of it.
void ThrowError(v8::Isolate* isolate, std::string_view message) {
  isolate->ThrowException(v8::Exception::Error(ScriptString(isolate, message)));
}

void ThrowTypeError(v8::Isolate* isolate, std::string_view message) {
  isolate->ThrowException(
      v8::Exception::TypeError(ScriptString(isolate, message)));
}

// The structured clone of `value`; false with the serialiser's Error thrown.
bool SerializeValue(v8::Isolate* isolate,
                    v8::Local<v8::Value> value,
                    std::vector<uint8_t>* bytes) {
  engine::StructuredCloneMessage message;
  if (!SerializeScriptValue(isolate, value, &message))
    return false;
  // The bytes are copied out because the message that holds them ends with this function.
  bytes->assign(message.data(), message.data() + message.size());
  return true;
}

// The value of a reply from the main process: null for an empty reply or
// bytes that do not read as a value.
v8::Local<v8::Value> ReplyValue(v8::Isolate* isolate,
                                const std::vector<uint8_t>& bytes) {
  // A synchronous call that failed also ends here with no bytes, so script sees null both for that
  // and for an empty answer.
  if (bytes.empty())
    return v8::Null(isolate);
  v8::Local<v8::Value> value =
      DeserializeScriptValue(isolate, bytes.data(), bytes.size());
  return value.IsEmpty() ? v8::Local<v8::Value>(v8::Null(isolate)) : value;
}

// The renderer runs microtasks explicitly, after each task that ran script:
// a reply's settlement is one.
void RunMicrotasksOfTask(v8::Isolate* isolate) {
  // Under the other policies the checkpoint is not this code's to make. Under the explicit one, a
  // promise settled here would keep its handlers waiting until something else ran a checkpoint.
  if (isolate->GetMicrotasksPolicy() == v8::MicrotasksPolicy::kExplicit)
    isolate->PerformMicrotaskCheckpoint();
}

// The promise of one request while its answer is awaited. The reply
// callback owns it; a callback destroyed without running (the channel went
// first) rejects the promise with the channel-gone Error, from a task of its
// own since the channel may be going inside script.
class PendingRequest {
 public:
  explicit PendingRequest(ScriptPromiseBase promise)
      : promise_(std::move(promise)) {}
  PendingRequest(const PendingRequest&) = delete;
  PendingRequest& operator=(const PendingRequest&) = delete;
  ~PendingRequest() {
    // With no task runner on the thread the rejection cannot be posted, and the promise is left
    // unsettled.
    if (settled_ || !engine::SingleThreadTaskRunner::HasCurrentDefault())
      return;
    // The promise moves into the task, since this object is gone by the time the task runs.
    engine::SingleThreadTaskRunner::GetCurrentDefault()->PostTask(
        FROM_HERE, engine::BindOnce(
                       [](ScriptPromiseBase promise) {
                         std::ignore = promise.RejectWithErrorMessage(
                             kIpcChannelGoneError);
                         RunMicrotasksOfTask(promise.isolate());
                       },
                       std::move(promise_)));
  }

  void Settle(engine::ipc::CallResult<RendererReplyParams> result) {
    // Set before anything else, so the destructor that runs soon after does not post a second
    // settlement.
    settled_ = true;
    v8::Isolate* isolate = promise_.isolate();
    if (!result.ok()) {
      std::ignore = promise_.RejectWithErrorMessage(kIpcChannelGoneError);
    } else {
      // The scope is opened before the reply is read, so the value is built under it as well as
      // resolved.
      PromiseSettleScope scope(promise_);
      std::ignore = promise_.GetResolver()->Resolve(
          scope.context(), ReplyValue(isolate, result.reply.value));
    }
    // Runs the page's handlers now, after the settle scope has closed. They may do anything script
    // can, including removing the frame this request came from.
    RunMicrotasksOfTask(isolate);
  }

 private:
  ScriptPromiseBase promise_;
  bool settled_ = false;
};

// Takes the request by value, so it lives until this returns even if a page handler run by Settle
// makes the channel go.
void SettleRequest(std::unique_ptr<PendingRequest> request,
                   engine::ipc::CallResult<RendererReplyParams> result) {
  request->Settle(std::move(result));
}

// Reads the transfer list of postWithPorts into `ports`: absent or
// undefined gives none; anything but an array of distinct, entangled message
// ports throws the invalid-transfer TypeError. Every entry is checked before
// a port is touched, so a refused list leaves every port as it was.
bool ReadTransferList(v8::Isolate* isolate,
                      std::optional<v8::Local<v8::Value>> transfer,
                      std::vector<v8::Local<v8::Value>>* ports) {
  // Null is not let through here: it is no array, so it gets the TypeError below.
  if (!transfer || (*transfer)->IsUndefined())
    return true;
  if (!(*transfer)->IsArray()) {
    ThrowTypeError(isolate, kIpcInvalidTransferError);
    return false;
  }
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  v8::Local<v8::Array> list = transfer->As<v8::Array>();
  // The length is read once. If a getter shortens the array during the loop, the missing entries
  // read as undefined and the list is refused; entries added meanwhile are not looked at.
  const uint32_t length = list->Length();
  for (uint32_t i = 0; i < length; ++i) {
    v8::Local<v8::Value> item;
    bool read;
    {
      // A getter that throws counts as an entry that is no port.
      v8::TryCatch try_catch(isolate);
      read = list->Get(context, i).ToLocal(&item);
    }
    // The order of the tests matters: item is an empty handle when the read failed and must not be
    // used then. A port already sent can no longer be disentangled, so it is refused here too.
    bool valid = read && item->IsObject() &&
                 engine::MessagePortConverter::CanDisentangle(item);
    // Compares by identity with the entries accepted so far. For [p, p] the second pass has i = 1
    // and finds p at j = 0, so the list is refused.
    for (size_t j = 0; valid && j < ports->size(); ++j)
      valid = !(*ports)[j]->StrictEquals(item);
    if (!valid) {
      ThrowTypeError(isolate, kIpcInvalidTransferError);
      // The entries accepted before the bad one are still in ports; the caller drops them by
      // returning.
      return false;
    }
    ports->push_back(item);
  }
  return true;
}

void CreateForFrame(const v8::FunctionCallbackInfo<v8::Value>& info) {
  v8::Local<v8::Object> wrapper;
  // When no wrapper was made nothing is set: script gets the thrown error, or undefined if none
  // was thrown.
  if (JsFrameIpc::Create(info.GetIsolate()).ToLocal(&wrapper))
    info.GetReturnValue().Set(wrapper);
}

// Test controls only: how many FrameIpc objects this renderer holds.
void LiveFrameIpcCountForTesting(
    const v8::FunctionCallbackInfo<v8::Value>& info) {
  info.GetReturnValue().Set(JsFrameIpc::LiveCountForTesting());
}

void CreateForServiceWorker(const v8::FunctionCallbackInfo<v8::Value>& info) {
  ThrowError(info.GetIsolate(), kIpcNotAServiceWorkerRealmError);
}

void SetFunction(v8::Local<v8::Context> context,
                 v8::Local<v8::Object> target,
                 std::string_view name,
                 v8::FunctionCallback callback) {
  v8::Isolate* isolate = context->GetIsolate();
  v8::Local<v8::Function> function;
  // On failure the name is simply not set on the target.
  if (!v8::Function::New(context, callback).ToLocal(&function))
    return;
  function->SetName(ScriptString(isolate, name));
  std::ignore = target->Set(context, ScriptString(isolate, name), function);
}

// A sandboxed context's module getter answers from the context's module
// cache first: the modules of a runtime context go there before its bundle
// runs. A context with Node has them as linked bindings.
void InstallSandboxedRuntimeModules(v8::Local<v8::Context> context,
                                    engine::RendererFrame* frame,
                                    v8::Local<v8::Object> runtime_object) {
  if (node::GetCurrentEnvironment(context))
    return;
  v8::Isolate* isolate = context->GetIsolate();
  v8::HandleScope scope(isolate);
  v8::Local<v8::Object> global = context->Global();
  // ForApi gives the same private symbol for the same name throughout the isolate, which is how
  // separate pieces of code reach one cache on the global.
  v8::Local<v8::Private> cache_key = v8::Private::ForApi(
      isolate, ScriptString(isolate, kSandboxModuleCacheKey));
  v8::Local<v8::Value> cache;
  if (!global->GetPrivate(context, cache_key).ToLocal(&cache))
    return;
  // An existing cache is added to and not replaced, so modules already in it stay.
  if (!cache->IsObject()) {
    cache = v8::Object::New(isolate);
    if (!global->SetPrivate(context, cache_key, cache).FromMaybe(false))
      return;
  }
  using Initializer = void (*)(v8::Local<v8::Object>, v8::Local<v8::Value>,
                               v8::Local<v8::Context>, void*);
  const std::pair<const char*, Initializer> modules[] = {
      {kWorldBridgeModuleName, &InitializeWorldBridgeModule},
      {kRendererIpcModuleName, &InitializeRendererIpcModule},
  };
  for (const auto& [name, initialize] : modules) {
    v8::Local<v8::String> key = ScriptString(isolate, name);
    // A lookup that fails counts as found. Either way the entry is left alone, so running the
    // installer again on a context does not swap exports that script may already hold.
    if (cache.As<v8::Object>()->HasOwnProperty(context, key).FromMaybe(true))
      continue;
    v8::Local<v8::Object> exports = v8::Object::New(isolate);
    // The ipc initialiser reads neither the module nor the private pointer, so null does for both.
    initialize(exports, v8::Null(isolate), context, nullptr);
    std::ignore = cache.As<v8::Object>()->Set(context, key, exports);
  }
}

// The FrameIpc objects not yet deleted, for the tests that check none is left
// behind its context.
std::atomic<int>& LiveFrameIpcCount() {
  static std::atomic<int> count{0};
  return count;
}

}  // namespace

// static
int JsFrameIpc::LiveCountForTesting() {
  return LiveFrameIpcCount();
}

// static
v8::MaybeLocal<v8::Object> JsFrameIpc::Create(v8::Isolate* isolate) {
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  // Without a current context the lookup is skipped, and the call fails like one from a context
  // that is no frame's document.
  engine::RendererFrame* frame =
      context.IsEmpty() ? nullptr : engine::RendererFrame::FromContext(context);
  if (!frame) {
    ThrowError(isolate, kIpcNotAFrameContextError);
    return {};
  }
  // GetWrapper deletes an object it could not wrap.
  return (new JsFrameIpc(frame, context))->GetWrapper(isolate);
}

JsFrameIpc::JsFrameIpc(engine::RendererFrame* frame,
                       v8::Local<v8::Context> context)
    : frame_(frame) {
  ++LiveFrameIpcCount();
  frame_->AddObserver(this);
  // One end goes to the main process through the frame and the other is bound here without waiting
  // for an answer. The channel therefore counts as bound even if nothing serves the interface for
  // this frame: a post then goes unheard but does not throw.
  auto [ours, theirs] = engine::ipc::ScopedEndpoint::CreatePair();
  frame_->GetAssociatedBrowserInterface(RendererIpcInterface::kName,
                                        std::move(theirs));
  channel_.Bind(
      engine::ipc::PendingRemote<RendererIpcInterface>(std::move(ours)));
  // Kept to tell the release of this context from that of another world or a later document in the
  // same frame.
  creation_context_.Reset(context->GetIsolate(), context);
}

JsFrameIpc::~JsFrameIpc() {
  --LiveFrameIpcCount();
  creation_context_.Reset();
  // The frame is still known when the wrapper was collected or only the context was released. It
  // would go on notifying a deleted observer if this object stayed on its list. After
  // OnFrameDestroyed the pointer is null and the removal is already done.
  if (frame_)
    frame_->RemoveObserver(this);
  channel_.reset();
}

engine::BindingTemplateBuilder JsFrameIpc::GetObjectTemplateBuilder(
    v8::Isolate* isolate) {
  engine::BindingTemplateBuilder builder(isolate, kBindingTypeInfo.type_name);
  // The receiver is read by FromReceiver: a deleted object's wrapper answers
  // the channel-gone Error, as its object did.
  using Cursor = engine::BindingArgumentCursor;
  using Value = v8::Local<v8::Value>;
  // The lambdas' parameter lists are the script signatures. A plain Value must be passed, though
  // it may be undefined: post(false, 'a') throws for want of an argument, while post(false, 'a',
  // undefined) goes through. Only the transfer list of postWithPorts is optional.
  builder
      .SetMethod("post",
                 [](v8::Local<v8::Object>, Cursor* cursor, Value internal,
                    std::string channel, Value args) {
                   Dispatch(&JsFrameIpc::Post, cursor, internal,
                            std::move(channel), args);
                 })
      .SetMethod("requestSync",
                 [](v8::Local<v8::Object>, Cursor* cursor, Value internal,
                    std::string channel, Value args) {
                   Dispatch(&JsFrameIpc::RequestSync, cursor, internal,
                            std::move(channel), args);
                 })
      .SetMethod("postToEmbedder",
                 [](v8::Local<v8::Object>, Cursor* cursor, std::string channel,
                    Value args) {
                   Dispatch(&JsFrameIpc::PostToEmbedder, cursor,
                            std::move(channel), args);
                 })
      .SetMethod("request",
                 [](v8::Local<v8::Object>, Cursor* cursor, Value internal,
                    std::string channel, Value args) {
                   Dispatch(&JsFrameIpc::Request, cursor, internal,
                            std::move(channel), args);
                 })
      .SetMethod("postWithPorts",
                 [](v8::Local<v8::Object>, Cursor* cursor, std::string channel,
                    Value message, std::optional<Value> transfer) {
                   Dispatch(&JsFrameIpc::PostWithPorts, cursor,
                            std::move(channel), message, transfer);
                 });
  return builder;
}

// static
JsFrameIpc* JsFrameIpc::FromReceiver(engine::BindingArgumentCursor* cursor) {
  v8::Isolate* isolate = cursor->isolate();
  v8::Local<v8::Value> receiver = cursor->GetThis();
  // The wrapper's type is tested before it is unwrapped, to tell two failures apart. A plain
  // object, or one that merely inherits from a FrameIpc, stops here with the TypeError; the
  // wrapper of a deleted object passes and unwraps to null below.
  if (!engine::IsBindingWrapperOfType(receiver, &kBindingTypeInfo)) {
    ThrowTypeError(isolate, std::string(engine::kBindingIllegalReceiverPrefix) +
                                kBindingTypeInfo.type_name + ".");
    return nullptr;
  }
  auto* self = static_cast<JsFrameIpc*>(
      engine::UnwrapBindingObjectOfType(isolate, receiver, &kBindingTypeInfo));
  if (!self)
    ThrowError(isolate, kIpcChannelGoneError);
  return self;
}

// static
template <typename... Args, typename... Values>
void JsFrameIpc::Dispatch(
    void (JsFrameIpc::*method)(engine::BindingArgumentCursor*, Args...),
    engine::BindingArgumentCursor* cursor,
    Values&&... values) {
  JsFrameIpc* self = FromReceiver(cursor);
  if (!self)
    return;
  // Calls can nest, since cloning a value may run getters that call again. With an outer and an
  // inner call the count reaches 2; a Release inside the inner one only sets released_, the inner
  // return brings the count to 1, and the outer return brings it to 0 and deletes.
  ++self->calls_in_progress_;
  (self->*method)(cursor, std::forward<Values>(values)...);
  // The count drops first and the deletion comes last, as nothing may touch the object afterwards.
  if (--self->calls_in_progress_ == 0 && self->released_)
    delete self;
}

// The stored context is empty when an earlier release still waits for a running call; another
// Release then only repeats what is done. The object may be deleted on return, so nothing may
// follow that call.
void JsFrameIpc::WillReleaseScriptContext(v8::Local<v8::Context> context,
                                          int world_id) {
  // Another world's context, or another document's, leaves the channel.
  if (creation_context_.IsEmpty() || creation_context_ == context)
    Release();
}

void JsFrameIpc::OnFrameDestroyed() {
  // The frame is left while its pointer still works, and the pointer is then cleared. Deletion may
  // be put off until a running call returns, and the destructor must not use the frame by then.
  frame_->RemoveObserver(this);
  frame_ = nullptr;
  Release();
}

void JsFrameIpc::Release() {
  // The channel goes at once even if deletion has to wait, so waiting requests start to reject and
  // new calls throw.
  DropChannel();
  if (calls_in_progress_ > 0) {
    released_ = true;
    return;
  }
  // The context's script is gone for good: the object goes with it (its
  // wrapper no longer leads here), not at a collection that a renderer's
  // shutdown never runs.
  delete this;
}

void JsFrameIpc::DropChannel() {
  // The reply callbacks still waiting go with the channel, and each PendingRequest in them posts
  // its own rejection.
  channel_.reset();
  creation_context_.Reset();
}

bool JsFrameIpc::RequireChannel(v8::Isolate* isolate) const {
  // The channel is unbound here only between a Release and the put-off deletion, when a nested
  // call can still find the object. Later calls fail in FromReceiver with the same error.
  if (channel_.is_bound())
    return true;
  ThrowError(isolate, kIpcChannelGoneError);
  return false;
}

bool JsFrameIpc::MakeMessage(v8::Isolate* isolate,
                             v8::Local<v8::Value> internal,
                             std::string channel,
                             v8::Local<v8::Value> args,
                             RendererMessageParams* params) const {
  if (!RequireChannel(isolate) ||
      !SerializeValue(isolate, args, &params->arguments)) {
    return false;
  }
  // Truthiness cannot throw or run script: 1 and 'yes' give true, 0 and undefined give false.
  params->internal = internal->BooleanValue(isolate);
  params->channel = std::move(channel);
  return true;
}

void JsFrameIpc::Post(engine::BindingArgumentCursor* cursor,
                      v8::Local<v8::Value> internal,
                      std::string channel,
                      v8::Local<v8::Value> args) {
  v8::Isolate* isolate = cursor->isolate();
  RendererMessageParams params;
  if (!MakeMessage(isolate, internal, std::move(channel), args, &params))
    return;
  // No reply is asked for, so script does not learn whether the message was handled.
  channel_.Send<renderer_ipc::SendMessage>(std::move(params));
}

// Holds the renderer's main thread until the answer or a failure comes, then reads the reply
// straight into the return value.
void JsFrameIpc::RequestSync(engine::BindingArgumentCursor* cursor,
                             v8::Local<v8::Value> internal,
                             std::string channel,
                             v8::Local<v8::Value> args) {
  v8::Isolate* isolate = cursor->isolate();
  RendererMessageParams params;
  if (!MakeMessage(isolate, internal, std::move(channel), args, &params))
    return;
  // A failed call leaves the reply empty: the answer is null then.
  engine::ipc::CallResult<RendererReplyParams> result =
      channel_.CallSync<renderer_ipc::SendMessageSync>(std::move(params));
  cursor->SetReturnValue(ReplyValue(isolate, result.reply.value));
}

// These parameters carry no internal flag and have a type of their own, so the steps of
// MakeMessage are repeated here without it.
void JsFrameIpc::PostToEmbedder(engine::BindingArgumentCursor* cursor,
                                std::string channel,
                                v8::Local<v8::Value> args) {
  v8::Isolate* isolate = cursor->isolate();
  RendererHostMessageParams params;
  if (!RequireChannel(isolate) ||
      !SerializeValue(isolate, args, &params.arguments)) {
    return;
  }
  params.channel = std::move(channel);
  channel_.Send<renderer_ipc::SendHostMessage>(std::move(params));
}

void JsFrameIpc::Request(engine::BindingArgumentCursor* cursor,
                         v8::Local<v8::Value> internal,
                         std::string channel,
                         v8::Local<v8::Value> args) {
  v8::Isolate* isolate = cursor->isolate();
  RendererMessageParams params;
  // A closed channel or a value that does not clone throws from the call itself; no promise exists
  // yet to reject.
  if (!MakeMessage(isolate, internal, std::move(channel), args, &params))
    return;
  ScriptPromiseBase promise(isolate);
  // The handle has to be taken before the promise is moved into the request below.
  cursor->SetReturnValue(promise.GetHandle());
  channel_.Call<renderer_ipc::InvokeWithReply>(
      std::move(params),
      engine::BindOnce(&SettleRequest,
                       std::make_unique<PendingRequest>(std::move(promise))));
}

void JsFrameIpc::PostWithPorts(engine::BindingArgumentCursor* cursor,
                               std::string channel,
                               v8::Local<v8::Value> message,
                               std::optional<v8::Local<v8::Value>> transfer) {
  v8::Isolate* isolate = cursor->isolate();
  RendererPortMessageParams params;
  std::vector<v8::Local<v8::Value>> ports;
  if (!RequireChannel(isolate) ||
      !SerializeValue(isolate, message, &params.message.data) ||
      !ReadTransferList(isolate, transfer, &ports)) {
    return;
  }
  // Ports are detached only once both the value and the whole list were accepted, so an unclonable
  // value leaves them with the page. They go in list order, which is the order the receiver sees.
  for (v8::Local<v8::Value> port : ports)
    params.message.ports.push_back(
        engine::MessagePortConverter::Disentangle(port));
  params.channel = std::move(channel);
  channel_.Send<renderer_ipc::PostMessageWithPorts>(std::move(params));
}

void InitializeRendererIpcModule(v8::Local<v8::Object> exports,
                                 v8::Local<v8::Value> module,
                                 v8::Local<v8::Context> context,
                                 void* priv) {
  SetFunction(context, exports, "createForFrame", &CreateForFrame);
  SetFunction(context, exports, "createForServiceWorker",
              &CreateForServiceWorker);
  // Asking for the command line before it is set up is avoided by the check; the test function is
  // then left out.
  const engine::ProcessCommandLine* command_line =
      engine::ProcessCommandLine::InitializedForCurrentProcess()
          ? engine::ProcessCommandLine::ForCurrentProcess()
          : nullptr;
  // When a condition fails the property is not set at all, so script sees undefined and not a
  // function that throws.
  if (command_line &&
      command_line->HasSwitch(engine::switches::kEngineTestControl) &&
      engine::EngineTestControlAllowed()) {
    SetFunction(context, exports, "liveFrameIpcCountForTesting",
                &LiveFrameIpcCountForTesting);
  }
}

void AddRendererModuleInstallers() {
  AddPreloadRealmInstaller(&InstallSandboxedRuntimeModules);
}

}  // namespace vornelle

// WebSocket objects of windows and their CloseEvent.
#include "engine/content/renderer/dom_web_socket.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/base/bind.h"
#include "engine/base/single_thread_task_runner.h"
#include "engine/base/utf_string_conversions.h"
#include "engine/base/weak_ptr.h"
#include "engine/binding/binding_argument_cursor.h"
#include "engine/binding/binding_per_isolate_data.h"
#include "engine/binding/binding_type_info.h"
#include "engine/binding/unwrap_binding_object.h"
#include "engine/content/common/canonical_url.h"
#include "engine/content/interfaces/frame_web_socket.h"
#include "engine/content/renderer/dom_binding_helpers.h"
#include "engine/content/renderer/dom_bindings.h"
#include "engine/content/renderer/dom_document.h"
#include "engine/content/renderer/dom_event.h"
#include "engine/content/renderer/dom_fetch.h"
#include "engine/content/renderer/dom_lazy_globals.h"
#include "engine/content/renderer/dom_navigation_bindings.h"
#include "engine/content/renderer/dom_page_requests.h"
#include "engine/content/renderer/dom_request_common.h"
#include "engine/content/renderer/dom_script_context.h"
#include "engine/content/renderer/dom_window_client.h"
#include "engine/content/renderer/renderer_frame.h"
#include "engine/ipc/receiver.h"
#include "engine/ipc/remote.h"
#include "engine/net/http_token.h"

namespace engine {
namespace {

using Args = BindingArgumentCursor;
using Holder = v8::Local<v8::Object>;

// Gives page script the WebSocket and CloseEvent interfaces and carries each socket's traffic over
// two IPC pipes. The constructor checks the URL and the subprotocols, ties a native object to the
// script wrapper and asks the host to connect. send() and close() go out on one pipe; what arrives
// on the other changes the state and fires DOM events. Failures, drops and lost pipes all meet in
// Finish, which fires the last events and lets the wrapper be collected. Each context's
// DomWebSockets keeps track of its sockets and detaches those still live when it is destroyed.
enum State { kConnecting = 0, kOpen = 1, kClosing = 2, kClosed = 3 };

// The address of this object marks a wrapper as a WebSocket: the constructor stores it in internal
// field 0 and SocketOf compares against it.
const BindingTypeInfo kWebSocketInfo = {"WebSocket"};
// The addresses of these two keys, not their values, identify the cached templates in the
// isolate's data.
const char kWebSocketTemplateKey = 0;
const char kCloseEventTemplateKey = 0;

void ThrowSyntaxError(v8::Isolate* isolate, const std::string& message) {
  ThrowNamedError(isolate, "SyntaxError", 12,
                  "Failed to construct 'WebSocket': " + message);
}

}  // namespace

// The native side of one WebSocket object. Two handles point at the same wrapper: `wrapper_` is
// weak and `keep_alive_` is strong, so the wrapper cannot be collected before Finish drops the
// strong one. The object is deleted in one of two ways: by the weak callback once the wrapper is
// collected, or by DetachAndDelete when the context goes first.
class DomWebSocket {
 public:
  DomWebSocket(DomWebSockets* owner,
               v8::Local<v8::Object> wrapper,
               std::string url)
      : owner_(owner), url_(std::move(url)) {
    v8::Isolate* isolate = owner->context()->isolate();
    wrapper_.Reset(isolate, wrapper);
    wrapper_.SetWeak(
        this,
        [](const v8::WeakCallbackInfo<DomWebSocket>& info) {
          // V8 requires the dying handle to be reset in this callback. The delete then runs the
          // destructor, which signs the socket off from its owner.
          DomWebSocket* dead = info.GetParameter();
          dead->wrapper_.Reset();
          delete dead;
        },
        v8::WeakCallbackType::kParameter);
    // Kept while it may still fire events.
    keep_alive_.Reset(isolate, wrapper);
    owner_->Add(this);
  }

  ~DomWebSocket() {
    // DetachAndDelete clears `owner_` first, so the owner is not called back while it is being
    // destroyed.
    if (owner_)
      owner_->Remove(this);
  }

  State state() const { return state_; }
  const std::string& url() const { return url_; }
  const std::string& protocol() const { return protocol_; }
  const std::string& extensions() const { return extensions_; }
  uint64_t buffered_amount() const { return buffered_; }
  bool binary_as_array_buffer() const { return array_buffer_; }
  void set_binary_as_array_buffer(bool value) { array_buffer_ = value; }

  void Connect(ipc::Remote<FrameWebSocketHost>* host,
               std::vector<std::string> protocols) {
    // A missing host is reported by events from a later task, not by an exception: the constructor
    // returns first, and the page has time to set its handlers.
    if (!host || !host->is_bound()) {
      FailSoon();
      return;
    }
    PageWebSocketConnectRecord record;
    record.url = url_;
    record.protocols = std::move(protocols);
    // The record carries the far ends of both pipes. The near ends stay here: `socket_` for calls
    // to the host, `client_` for what it reports.
    record.socket = socket_.BindNewPipeAndPassReceiver();
    record.client = client_.BindNewPipeAndPassRemote();
    namespace m = page_web_socket_client;
    // Bound weakly, so a callback that arrives after the socket was deleted does nothing.
    WeakPtr<DomWebSocket> weak = weak_factory_.GetWeakPtr();
    client_.On<m::DidOpen>(BindRepeating(&DomWebSocket::OnOpen, weak));
    client_.On<m::DidReceiveMessage>(
        BindRepeating(&DomWebSocket::OnMessage, weak));
    client_.On<m::DidStartClosing>(
        BindRepeating(&DomWebSocket::OnStartClosing, weak));
    client_.On<m::DidDrainSendData>(
        BindRepeating(&DomWebSocket::OnDrained, weak));
    client_.On<m::DidDrop>(BindRepeating(&DomWebSocket::OnDrop, weak));
    // Losing either pipe ends the connection. If both report it, the second call finds the state
    // already kClosed and returns.
    client_.set_disconnect_handler(BindOnce(&DomWebSocket::OnPipeClosed, weak));
    socket_.set_disconnect_handler(BindOnce(&DomWebSocket::OnPipeClosed, weak));
    // Sent after all handlers are in place, so no answer can find one unset.
    host->Send<frame_web_socket_host::Connect>(std::move(record));
  }

  // send(): the page checked the state is not CONNECTING.
  void Send(bool binary, std::string data) {
    // SendRow has refused kConnecting before this, so the branch means closing or closed.
    if (state_ != kOpen) {
      // After close() the bytes only count as buffered, as browsers do.
      buffered_ += data.size();
      return;
    }
    // An oversized message fails the whole connection. The state changes at once, so further
    // send() calls in the same script just count bytes, while the error and close events come from
    // a posted task.
    if (data.size() > kMaxPageWebSocketMessageBytes) {
      state_ = kClosing;
      socket_.reset();
      client_.reset();
      FailSoon();
      return;
    }
    // Counted before the next statement moves the data away. OnDrained takes the bytes off again
    // as the host reports them written.
    buffered_ += data.size();
    socket_.Send<page_web_socket::SendMessage>(
        PageWebSocketMessageRecord{binary, std::move(data)});
  }

  // close(): code 0 for none.
  void Close(uint16_t code, std::string reason) {
    if (state_ == kClosing || state_ == kClosed)
      return;
    // Set before any answer comes, so a DidOpen already on its way is ignored by OnOpen and the
    // page sees no "open" after its close().
    state_ = kClosing;
    // Without a pipe there is no one to answer, so the end is posted here. Connect may have posted
    // one too when it had no host; whichever Finish runs second does nothing.
    if (!socket_.is_bound()) {
      FailSoon();
      return;
    }
    // Before the connection opened the main process abandons it: an error
    // and a close follow.
    socket_.Send<page_web_socket::Close>(
        PageWebSocketCloseRecord{code, std::move(reason)});
  }

  // The window's context goes: the connection drops, and the object its
  // script may still hold wraps nothing any more.
  void DetachAndDelete() {
    // Cleared first: the destructor then skips Remove, and Fire and Finish return early.
    owner_ = nullptr;
    v8::Isolate* isolate = v8::Isolate::GetCurrent();
    if (!wrapper_.IsEmpty() && isolate) {
      v8::HandleScope scope(isolate);
      v8::Local<v8::Object> wrapper = wrapper_.Get(isolate);
      // With field 0 null, SocketOf no longer recognises the wrapper. A script that still holds it
      // gets a TypeError from the members instead of reaching the deleted object.
      wrapper->SetAlignedPointerInInternalField(0, nullptr);
      wrapper->SetAlignedPointerInInternalField(1, nullptr);
    }
    wrapper_.Reset();
    // The caller must not touch the socket after this returns.
    delete this;
  }

 private:
  void OnOpen(PageWebSocketOpenRecord record) {
    // The page may have called close() while the connection was being made; the late open must not
    // bring the state back from kClosing.
    if (state_ != kConnecting)
      return;
    state_ = kOpen;
    protocol_ = std::move(record.protocol);
    extensions_ = std::move(record.extensions);
    // The state and the negotiated values are set before the event, so a handler already reads
    // OPEN and the chosen protocol.
    FireSimple("open");
  }

  void OnMessage(PageWebSocketMessageRecord record) {
    // Read before the data is moved out below. The host is told this count even when the state
    // kept the message from being fired.
    const uint64_t size = record.data.size();
    if (state_ == kOpen && owner_)
      FireMessage(record.binary, std::move(record.data));
    if (socket_.is_bound())
      socket_.Send<page_web_socket::MessagesTaken>(
          PageWebSocketBytesRecord{size});
  }

  void OnStartClosing(PageWebSocketEmptyRecord) {
    // Changes just what readyState shows. The close event waits for DidDrop, and a state already
    // past kOpen is not moved back.
    if (state_ == kOpen)
      state_ = kClosing;
  }

  void OnDrained(PageWebSocketBytesRecord record) {
    // Clamped so the unsigned count cannot wrap: with 10 buffered and 15 reported, the result is
    // 0.
    buffered_ -= std::min(buffered_, record.bytes);
  }

  void OnDrop(PageWebSocketDropRecord record) {
    Finish(record.failed, record.was_clean, record.code,
           std::move(record.reason));
  }

  // 1006 is the code the WebSocket protocol reserves for a connection that ended without a close
  // frame. It is never sent by an endpoint, just reported locally.
  void OnPipeClosed() { Finish(true, false, 1006, std::string()); }

  void FailSoon() {
    // Posted so that the events do not run inside the page's own constructor, send() or close()
    // call. The weak pointer drops the task if the socket is gone by then.
    SingleThreadTaskRunner::GetCurrentDefault()->PostTask(
        FROM_HERE, BindOnce(&DomWebSocket::Finish, weak_factory_.GetWeakPtr(),
                            true, false, uint16_t(1006), std::string()));
  }

  void Finish(bool failed, bool was_clean, uint16_t code, std::string reason) {
    // Several paths can end here for one connection, such as a posted failure and a closed pipe.
    // The first one wins, so the page gets a single close event.
    if (state_ == kClosed || !owner_)
      return;
    // Set before the events, so their handlers read CLOSED and a nested Finish returns at once.
    state_ = kClosed;
    socket_.reset();
    client_.reset();
    // The error handler is page code and may cause this object to be deleted. Each later step
    // therefore checks the weak pointer before touching a member.
    WeakPtr<DomWebSocket> alive = weak_factory_.GetWeakPtr();
    if (failed)
      FireSimple("error");
    if (alive)
      FireClose(was_clean, code, reason);
    // Must follow the close event, because Fire takes its target from this handle and gives up
    // when it is empty. From here on the page's own references alone keep the wrapper.
    if (alive)
      keep_alive_.Reset();
  }

  // Runs `type`'s handler and listeners with an event `prepare` made.
  template <typename Prepare>
  void Fire(const char* type, Prepare prepare) {
    // `prepare` runs synchronously before dispatch. It may put its own wrapper into the last
    // argument, or leave it empty to get the plain Event one; returning false abandons the event.
    if (!owner_)
      return;
    DomScriptContext* script_context = owner_->context();
    v8::Isolate* isolate = script_context->isolate();
    v8::HandleScope scope(isolate);
    v8::Local<v8::Context> context = script_context->context();
    v8::Context::Scope context_scope(context);
    v8::Local<v8::Object> target;
    if (keep_alive_.IsEmpty())
      return;
    // The local handle keeps the target alive through the dispatch, even if a handler leads to
    // `keep_alive_` being reset.
    target = keep_alive_.Get(isolate);
    scoped_refptr<DomEvent> event =
        DomEvent::Create(type, DomEventInterface::kEvent, /*bubbles=*/false,
                         /*cancelable=*/false, /*trusted=*/true);
    v8::Local<v8::Object> event_wrapper;
    if (!prepare(script_context, context, event.get(), &event_wrapper))
      return;
    if (event_wrapper.IsEmpty())
      event_wrapper = script_context->WrapEvent(event.get());
    FirePageEvent(script_context, target, event.get(), event_wrapper);
    // Runs the promise reactions the handlers queued before the next event fires, so those queued
    // by "error" are done before "close" begins.
    isolate->PerformMicrotaskCheckpoint();
  }

  void FireSimple(const char* type) {
    Fire(type, [](DomScriptContext*, v8::Local<v8::Context>, DomEvent*,
                  v8::Local<v8::Object>*) { return true; });
  }

  void FireMessage(bool binary, std::string data) {
    // Capturing by reference is fine because Fire calls the lambda before it returns; it is not
    // stored.
    Fire("message", [&](DomScriptContext*, v8::Local<v8::Context> context,
                        DomEvent* event, v8::Local<v8::Object>* wrapper) {
      v8::Isolate* isolate = context->GetIsolate();
      RendererFrame* frame = RendererFrame::FromContext(context);
      v8::Local<v8::Value> value;
      if (!binary) {
        // Text messages become strings. Binary ones follow binaryType as it is at delivery, so a
        // page that changes it affects messages that arrive afterwards.
        value = ToV8(isolate, data);
      } else if (array_buffer_) {
        value = BytesToArrayBuffer(isolate, data);
      } else {
        v8::Local<v8::Object> blob;
        if (!DomNewBlob(isolate, std::move(data), std::string())
                 .ToLocal(&blob)) {
          // Without a wrapped payload there is nothing to deliver, and the message event is
          // skipped.
          return false;
        }
        value = blob;
      }
      if (!frame || !frame
                         ->NewMessageEventWrapper(context, event, value,
                                                  v8::Array::New(isolate))
                         .ToLocal(wrapper)) {
        return false;
      }
      // MessageEvent.origin: the socket's, as its URL serialises it.
      (*wrapper)
          ->SetPrivate(context,
                       v8::Private::ForApi(
                           isolate, ToV8(isolate, "vornelle.message.origin")),
                       ToV8(isolate, SocketOrigin()))
          .FromMaybe(false);
      return true;
    });
  }

  void FireClose(bool was_clean, uint16_t code, const std::string& reason);

  // "ws://host[:port]", the origin of the socket's URL.
  std::string SocketOrigin() const {
    const CanonicalUrl url(url_);
    std::string origin =
        std::string(url.scheme()) + "://" + std::string(url.host());
    if (!url.port().empty())
      origin += ":" + std::string(url.port());
    return origin;
  }

  // Null once DetachAndDelete has begun; every use that can follow has to check it.
  DomWebSockets* owner_;
  const std::string url_;
  v8::Global<v8::Object> wrapper_;
  v8::Global<v8::Object> keep_alive_;
  State state_ = kConnecting;
  std::string protocol_;
  std::string extensions_;
  // Bytes given to send() minus those reported as drained. Bytes passed after closing are added
  // too.
  uint64_t buffered_ = 0;
  bool array_buffer_ = false;
  ipc::Remote<PageWebSocket> socket_;
  ipc::Receiver<PageWebSocketClient> client_;
  // Declared last so it is destroyed first: weak pointers are invalid before the pipes and handles
  // go.
  WeakPtrFactory<DomWebSocket> weak_factory_{this};
};

namespace {

// CloseEvent's fields live on its wrapper under these keys.
constexpr const char* kCloseFields[] = {"wasClean", "code", "reason"};

// ForApi returns the same key for the same name, so the setter and the getter meet on one field.
// Private keys do not show up in the page's own property listings.
v8::Local<v8::Private> CloseFieldKey(v8::Isolate* isolate, const char* field) {
  return v8::Private::ForApi(
      isolate, ToV8(isolate, std::string("vornelle.close.") + field));
}

void SetCloseFields(v8::Local<v8::Context> context,
                    v8::Local<v8::Object> wrapper,
                    bool was_clean,
                    double code,
                    v8::Local<v8::Value> reason) {
  v8::Isolate* isolate = context->GetIsolate();
  // The order must match kCloseFields, since values and names are paired by index.
  const v8::Local<v8::Value> values[] = {v8::Boolean::New(isolate, was_clean),
                                         v8::Number::New(isolate, code),
                                         reason};
  for (size_t i = 0; i < std::size(kCloseFields); ++i) {
    wrapper
        ->SetPrivate(context, CloseFieldKey(isolate, kCloseFields[i]),
                     values[i])
        .FromMaybe(false);
  }
}

void CloseFieldGetter(const v8::FunctionCallbackInfo<v8::Value>& info) {
  v8::Isolate* isolate = info.GetIsolate();
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  if (!DomScriptContext::UnwrapEvent(info.This())) {
    ThrowTypeError(isolate,
                   "Illegal invocation: the receiver is not a CloseEvent.");
    return;
  }
  // The index was attached to the getter by AddWindowMembers: 0 reads wasClean, 1 code and 2
  // reason.
  const int index = info.Data()->Int32Value(context).FromMaybe(0);
  v8::Local<v8::Value> value;
  // An event on which the fields were not set has no value under the key, and the getter then
  // returns undefined.
  if (info.This()
          ->GetPrivate(context, CloseFieldKey(isolate, kCloseFields[index]))
          .ToLocal(&value) &&
      !value->IsUndefined()) {
    info.GetReturnValue().Set(value);
  }
}

void CloseEventIsTrusted(const v8::FunctionCallbackInfo<v8::Value>& info) {
  DomEvent* event = DomScriptContext::UnwrapEvent(info.This());
  if (!event) {
    ThrowTypeError(info.GetIsolate(),
                   "Illegal invocation: the receiver is not an Event.");
    return;
  }
  info.GetReturnValue().Set(event->is_trusted());
}

// new CloseEvent(type, {wasClean, code, reason, bubbles, cancelable}).
void ConstructCloseEvent(const v8::FunctionCallbackInfo<v8::Value>& info) {
  DomScriptContext* script_context = nullptr;
  std::string type;
  v8::Local<v8::Value> init;
  if (!ReadEventConstructorArguments(info, "CloseEvent", &script_context, &type,
                                     &init)) {
    return;
  }
  v8::Isolate* isolate = info.GetIsolate();
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  double code = 0;
  v8::Local<v8::Value> code_value = InitField(context, init, "code");
  if (!code_value->IsUndefined()) {
    // unsigned short, as script converts it.
    uint32_t converted = 0;
    // The conversion can run the page's valueOf and throw. Returning leaves that exception pending
    // for the caller.
    if (!code_value->Uint32Value(context).To(&converted))
      return;
    // Wraps instead of clamping: 66536 becomes 1000 and -1 becomes 65535. close() treats its code
    // differently.
    code = converted & 0xFFFF;
  }
  v8::Local<v8::Value> reason_value = InitField(context, init, "reason");
  v8::Local<v8::String> reason = v8::String::Empty(isolate);
  if (!reason_value->IsUndefined() &&
      !reason_value->ToString(context).ToLocal(&reason)) {
    return;
  }
  // Made as a plain event, since the three close fields live on the wrapper and not in the native
  // object.
  scoped_refptr<DomEvent> event = DomEvent::Create(
      type, DomEventInterface::kEvent,
      InitField(context, init, "bubbles")->BooleanValue(isolate),
      InitField(context, init, "cancelable")->BooleanValue(isolate),
      /*trusted=*/false);
  script_context->AdoptEventWrapper(event.get(), info.This());
  SetCloseFields(context, info.This(),
                 InitField(context, init, "wasClean")->BooleanValue(isolate),
                 code, reason);
}

v8::Local<v8::FunctionTemplate> CloseEventTemplate(v8::Isolate* isolate) {
  // Empty until AddWindowMembers has stored the template, or when the isolate has no binding data.
  BindingPerIsolateData* data = BindingPerIsolateData::From(isolate);
  return data ? data->GetFunctionTemplate(&kCloseEventTemplateKey)
              : v8::Local<v8::FunctionTemplate>();
}

DomWebSocket* SocketOf(v8::Local<v8::Value> value) {
  if (!value->IsObject())
    return nullptr;
  v8::Local<v8::Object> object = value.As<v8::Object>();
  // The count is checked first because V8 treats reading an internal field that does not exist as
  // a fatal error. Field 1 may be cast just because field 0 matched.
  if (object->InternalFieldCount() < kBindingInternalFieldCount ||
      object->GetAlignedPointerFromInternalField(0) != &kWebSocketInfo) {
    return nullptr;
  }
  return static_cast<DomWebSocket*>(
      object->GetAlignedPointerFromInternalField(1));
}

// Throws on a foreign receiver and returns null, so callers simply return.
DomWebSocket* ThisSocket(Holder holder, Args* args) {
  DomWebSocket* socket = SocketOf(holder);
  if (!socket)
    args->ThrowTypeError(
        "Illegal invocation: the receiver is not a WebSocket.");
  return socket;
}

// The page's subprotocols: a string or a sequence of them.
bool ReadProtocols(v8::Local<v8::Context> context,
                   v8::Local<v8::Value> value,
                   std::vector<std::string>* protocols) {
  v8::Isolate* isolate = context->GetIsolate();
  if (value->IsUndefined())
    return true;
  if (!value->IsArray()) {
    std::string one;
    if (!ConvertToUtf8(context, value, &one))
      return false;
    protocols->push_back(std::move(one));
    return true;
  }
  v8::Local<v8::Array> array = value.As<v8::Array>();
  // The length is read again on each turn, since Get and the conversion can run page code that
  // changes the array.
  for (uint32_t i = 0; i < array->Length(); ++i) {
    v8::Local<v8::Value> item;
    std::string text;
    if (!array->Get(context, i).ToLocal(&item) ||
        !ConvertToUtf8(context, item, &text)) {
      return false;
    }
    protocols->push_back(std::move(text));
    // Checked after each push, so exactly kMaxPageWebSocketProtocols entries pass and the next one
    // throws. This also bounds the loop for a huge array.
    if (protocols->size() > kMaxPageWebSocketProtocols) {
      ThrowSyntaxError(isolate, "too many subprotocols.");
      return false;
    }
  }
  return true;
}

// All argument checks come before the native object is made, so a thrown error leaves no socket
// behind to undo.
void ConstructWebSocket(const v8::FunctionCallbackInfo<v8::Value>& info) {
  v8::Isolate* isolate = info.GetIsolate();
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  DomScriptContext* script_context = DomScriptContext::From(context);
  if (!info.IsConstructCall()) {
    ThrowTypeError(isolate,
                   "Failed to construct 'WebSocket': Please use the 'new' "
                   "operator.");
    return;
  }
  if (info.Length() < 1) {
    ThrowTypeError(isolate,
                   "Failed to construct 'WebSocket': 1 argument required.");
    return;
  }
  if (!script_context || !script_context->document())
    return;
  std::string url_text;
  if (!ConvertToUtf8(isolate, info[0], &url_text))
    return;
  std::vector<std::string> protocols;
  if (info.Length() > 1 && !ReadProtocols(context, info[1], &protocols))
    return;
  const CanonicalUrl document_url(script_context->document()->url());
  CanonicalUrl url =
      DocumentBaseUrl(*script_context->document()).Resolve(url_text);
  if (!url.is_valid()) {
    ThrowSyntaxError(isolate, "The URL '" + url_text + "' is invalid.");
    return;
  }
  // http(s) URLs name the same server's web socket.
  if (url.SchemeIs("http") || url.SchemeIs("https")) {
    // Swaps the scheme and keeps the rest: for "https" the text from offset 5, "://h/chat",
    // follows "wss". Parsing again gives the new scheme's canonical form.
    url = CanonicalUrl((url.SchemeIs("https") ? "wss" : "ws") +
                       url.spec().substr(url.scheme().size()));
  }
  if (!url.SchemeIs("ws") && !url.SchemeIs("wss")) {
    ThrowSyntaxError(isolate, "The URL's scheme must be 'ws' or 'wss'; '" +
                                  std::string(url.scheme()) +
                                  "' is not allowed.");
    return;
  }
  if (url.has_ref()) {
    ThrowSyntaxError(isolate, "The URL '" + url.spec() +
                                  "' contains a fragment identifier.");
    return;
  }
  if (!url.username().empty() || !url.password().empty()) {
    ThrowSyntaxError(isolate, "The URL may not hold a user name or password.");
    return;
  }
  if (url.spec().size() > kMaxPageWebSocketUrlBytes) {
    ThrowSyntaxError(isolate, "The URL is longer than " +
                                  std::to_string(kMaxPageWebSocketUrlBytes) +
                                  " bytes.");
    return;
  }
  // A secure page reaches only secure sockets.
  if (document_url.SchemeIs("https") && url.SchemeIs("ws")) {
    ThrowNamedError(isolate, "SecurityError", 18,
                    "Failed to construct 'WebSocket': An insecure WebSocket "
                    "connection may not be initiated from a page loaded "
                    "over HTTPS.");
    return;
  }
  for (size_t i = 0; i < protocols.size(); ++i) {
    // Subprotocol names use the same token syntax as HTTP header names, hence the shared check.
    if (!IsValidHeaderName(protocols[i])) {
      ThrowSyntaxError(isolate,
                       "The subprotocol '" + protocols[i] + "' is invalid.");
      return;
    }
    // Compares with the earlier entries, by exact bytes. The pairwise search stays small because
    // ReadProtocols limits an array's entries.
    for (size_t j = 0; j < i; ++j) {
      if (protocols[j] == protocols[i]) {
        ThrowSyntaxError(
            isolate, "The subprotocol '" + protocols[i] + "' is duplicated.");
        return;
      }
    }
  }
  v8::Local<v8::Object> self = info.This();
  MarkPageEventTarget(context, self);
  // No variable owns this: the wrapper's weak callback or DetachAndDelete frees it.
  auto* socket =
      new DomWebSocket(script_context->web_sockets(), self, url.spec());
  // Fields 0 and 1 are what SocketOf reads. The const_cast is needed because V8 takes a plain void
  // pointer.
  self->SetAlignedPointerInInternalField(
      0, const_cast<BindingTypeInfo*>(&kWebSocketInfo));
  self->SetAlignedPointerInInternalField(1, socket);
  DomWindowClient* client = script_context->window_client();
  socket->Connect(client ? client->GetWebSocketHost() : nullptr,
                  std::move(protocols));
}

void SendRow(Holder h, Args* a) {
  DomWebSocket* socket = ThisSocket(h, a);
  if (!socket)
    return;
  v8::Isolate* isolate = a->isolate();
  v8::Local<v8::Value> data;
  if (!a->GetNext(&data)) {
    a->ThrowTypeError(
        "Failed to execute 'send' on 'WebSocket': 1 argument required.");
    return;
  }
  // Checked before the data is converted, so a refused call does not run the page's toString.
  if (socket->state() == kConnecting) {
    ThrowNamedError(isolate, "InvalidStateError", 11,
                    "Failed to execute 'send' on 'WebSocket': Still in "
                    "CONNECTING state.");
    return;
  }
  std::string bytes;
  bool binary = true;
  if (data->IsArrayBuffer() || data->IsArrayBufferView()) {
    DomFetchBody body;
    if (!DomFetchBodyFrom(isolate, data, &body))
      return;
    bytes = std::move(body.bytes);
  } else {
    std::string type;
    bool read_failed = false;
    // A false result without `read_failed` means the value is no blob, and it is then sent as
    // text. With `read_failed` the call ends here.
    if (!DomBlobContents(isolate, data, &bytes, &type, &read_failed)) {
      if (read_failed)
        return;
      binary = false;
      if (!ConvertToUtf8(isolate, data, &bytes))
        return;
    }
  }
  // Converting the data may have run page code that closed the socket, so Send looks at the state
  // again.
  socket->Send(binary, std::move(bytes));
}

void CloseRow(Holder h, Args* a) {
  DomWebSocket* socket = ThisSocket(h, a);
  if (!socket)
    return;
  v8::Isolate* isolate = a->isolate();
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  std::vector<v8::Local<v8::Value>> argv = a->GetRemaining();
  uint16_t code = 0;
  if (!argv.empty() && !argv[0]->IsUndefined()) {
    // [Clamp] unsigned short.
    double number = 0;
    if (!argv[0]->NumberValue(context).To(&number))
      return;
    // NaN becomes 0 and large values stop at 65535; both then fail the range check below and
    // throw.
    number = number != number ? 0 : std::min(65535.0, std::max(0.0, number));
    // Rounds halves to the even neighbour, as [Clamp] asks: 2999.5 becomes 3000 and is accepted,
    // 1000.5 becomes 1000.
    code = static_cast<uint16_t>(std::nearbyint(number));
    if (code != 1000 && (code < 3000 || code > 4999)) {
      ThrowNamedError(isolate, "InvalidAccessError", 15,
                      "Failed to execute 'close' on 'WebSocket': The code "
                      "must be either 1000, or between 3000 and 4999. " +
                          std::to_string(code) + " is neither.");
      return;
    }
  }
  std::string reason;
  if (argv.size() > 1 && !argv[1]->IsUndefined()) {
    if (!ConvertToUtf8(isolate, argv[1], &reason))
      return;
    // The limit counts UTF-8 bytes, not characters: "é" takes two. A close frame's payload holds
    // at most 125 bytes, two of them the code.
    if (reason.size() > kMaxPageWebSocketCloseReasonBytes) {
      ThrowNamedError(isolate, "SyntaxError", 12,
                      "Failed to execute 'close' on 'WebSocket': The "
                      "message must not be greater than 123 bytes.");
      return;
    }
  }
  // A close frame cannot carry a reason without a code, so the normal code is supplied. With
  // neither, 0 goes on to mean none.
  if (code == 0 && !reason.empty())
    code = 1000;
  socket->Close(code, std::move(reason));
}

// clang-format off
const DomMemberRow kWebSocketRows[] = {
    {"send", &SendRow, nullptr, nullptr},
    {"close", &CloseRow, nullptr, nullptr},
    {"url", nullptr, [](Holder h, Args* a) {
       if (DomWebSocket* s = ThisSocket(h, a)) a->Return(s->url()); }, nullptr},
    {"readyState", nullptr, [](Holder h, Args* a) {
       // The enum's numbers are the values script sees, so they must stay equal to the constants
       // set in AddWindowMembers.
       if (DomWebSocket* s = ThisSocket(h, a)) a->Return(int(s->state())); },
     nullptr},
    {"bufferedAmount", nullptr, [](Holder h, Args* a) {
       // A double holds whole numbers exactly up to 2^53, far beyond what a page can buffer.
       if (DomWebSocket* s = ThisSocket(h, a))
         a->Return(double(s->buffered_amount())); }, nullptr},
    {"protocol", nullptr, [](Holder h, Args* a) {
       if (DomWebSocket* s = ThisSocket(h, a)) a->Return(s->protocol()); },
     nullptr},
    {"extensions", nullptr, [](Holder h, Args* a) {
       if (DomWebSocket* s = ThisSocket(h, a)) a->Return(s->extensions()); },
     nullptr},
    {"binaryType",
     nullptr,
     [](Holder h, Args* a) {
       if (DomWebSocket* s = ThisSocket(h, a))
         a->Return(std::string(s->binary_as_array_buffer() ? "arraybuffer"
                                                           : "blob")); },
     [](Holder h, Args* a) {
       DomWebSocket* s = ThisSocket(h, a);
       v8::Local<v8::Value> value;
       std::string type;
       // The receiver is tested first, so a foreign object throws before the value is converted.
       if (!s || !a->GetNext(&value) ||
           !ConvertToUtf8(a->isolate(), value, &type)) {
         return;
       }
       // Other values are ignored, as for every enumeration attribute.
       if (type == "blob" || type == "arraybuffer")
         s->set_binary_as_array_buffer(type == "arraybuffer"); }},
};
// clang-format on

constexpr const char* kStateNames[] = {"CONNECTING", "OPEN", "CLOSING",
                                       "CLOSED"};

}  // namespace

// Defined after the class because it needs the CloseEvent template and field helpers declared in
// between. It builds the wrapper itself, as Fire would otherwise make a plain Event one.
void DomWebSocket::FireClose(bool was_clean,
                             uint16_t code,
                             const std::string& reason) {
  Fire("close", [&](DomScriptContext* script_context,
                    v8::Local<v8::Context> context, DomEvent* event,
                    v8::Local<v8::Object>* wrapper) {
    v8::Isolate* isolate = context->GetIsolate();
    v8::Local<v8::FunctionTemplate> close_event = CloseEventTemplate(isolate);
    v8::Local<v8::Function> constructor;
    if (close_event.IsEmpty() ||
        !close_event->GetFunction(context).ToLocal(&constructor)) {
      return false;
    }
    // As its first read by script would: Event's object ready first.
    script_context->InterfaceObject(DomBindingTemplates::kEvent);
    ClearPrototypeChainFields(context, constructor);
    // Instantiating the template does not call ConstructCloseEvent, which would make a second,
    // untrusted event. The wrapper is tied to the trusted one from Fire instead.
    if (!close_event->InstanceTemplate()->NewInstance(context).ToLocal(
            wrapper)) {
      return false;
    }
    ClearBindingFields(*wrapper);
    script_context->AdoptEventWrapper(event, *wrapper);
    SetCloseFields(context, *wrapper, was_clean, code, ToV8(isolate, reason));
    return true;
  });
}

DomWebSockets::DomWebSockets(DomScriptContext* context) : context_(context) {}

DomWebSockets::~DomWebSockets() {
  std::set<DomWebSocket*> going;
  // The set is emptied into a local one, so the loop runs over a container that nothing else
  // changes while the sockets are deleted.
  going.swap(live_);
  for (DomWebSocket* socket : going)
    socket->DetachAndDelete();
}

// static
void DomWebSockets::AddWindowMembers(
    v8::Isolate* isolate,
    v8::Local<v8::ObjectTemplate> global,
    v8::Local<v8::FunctionTemplate> event_template) {
  // Templates are kept per isolate and reused for further windows; just the two global entries at
  // the end are set for each global.
  BindingPerIsolateData* data = BindingPerIsolateData::From(isolate);
  v8::Local<v8::FunctionTemplate> socket =
      data ? data->GetFunctionTemplate(&kWebSocketTemplateKey)
           : v8::Local<v8::FunctionTemplate>();
  v8::Local<v8::FunctionTemplate> close_event = CloseEventTemplate(isolate);
  // Both templates are built and stored together, so a missing WebSocket one stands for both.
  if (socket.IsEmpty()) {
    socket = v8::FunctionTemplate::New(isolate, &ConstructWebSocket);
    socket->SetClassName(ToV8(isolate, "WebSocket"));
    socket->SetLength(1);
    // Makes room for the type marker and the native pointer that ConstructWebSocket stores.
    socket->InstanceTemplate()->SetInternalFieldCount(
        kBindingInternalFieldCount);
    v8::Local<v8::ObjectTemplate> prototype = socket->PrototypeTemplate();
    AddEventTargetRows(isolate, prototype);
    ApplyMemberRows(isolate, prototype, "WebSocket", kWebSocketRows);
    for (const char* type : {"open", "message", "error", "close"})
      AddPageEventHandlerProperty(isolate, prototype, type);
    // The loop index is the State value: WebSocket.OPEN and OPEN on an instance both read 1. The
    // attributes keep a page from changing or deleting them.
    for (int i = 0; i < 4; ++i) {
      socket->Set(
          ToV8(isolate, kStateNames[i]), v8::Integer::New(isolate, i),
          static_cast<v8::PropertyAttribute>(v8::ReadOnly | v8::DontDelete));
      prototype->Set(
          ToV8(isolate, kStateNames[i]), v8::Integer::New(isolate, i),
          static_cast<v8::PropertyAttribute>(v8::ReadOnly | v8::DontDelete));
    }

    close_event = v8::FunctionTemplate::New(isolate, &ConstructCloseEvent);
    close_event->SetClassName(ToV8(isolate, "CloseEvent"));
    close_event->SetLength(1);
    close_event->InstanceTemplate()->SetInternalFieldCount(
        kBindingInternalFieldCount);
    // Set on the instance, not the prototype, so each event has its own isTrusted. It has no
    // setter and cannot be deleted.
    close_event->InstanceTemplate()->SetAccessorProperty(
        ToV8(isolate, "isTrusted"),
        v8::FunctionTemplate::New(isolate, &CloseEventIsTrusted),
        v8::Local<v8::FunctionTemplate>(), v8::DontDelete);
    // Makes a CloseEvent an instance of Event with its members. Inheritance must be set before the
    // template's function is first created.
    close_event->Inherit(event_template);
    for (size_t i = 0; i < std::size(kCloseFields); ++i) {
      close_event->PrototypeTemplate()->SetAccessorProperty(
          ToV8(isolate, kCloseFields[i]),
          v8::FunctionTemplate::New(isolate, &CloseFieldGetter,
                                    v8::Integer::New(isolate, int(i))));
    }
    if (data) {
      data->SetFunctionTemplate(&kWebSocketTemplateKey, socket);
      data->SetFunctionTemplate(&kCloseEventTemplateKey, close_event);
    }
  }
  SetLazyGlobalInterface(isolate, global, "WebSocket", socket, v8::DontEnum);
  SetLazyGlobalInterface(isolate, global, "CloseEvent", close_event,
                         v8::DontEnum);
}

}  // namespace engine

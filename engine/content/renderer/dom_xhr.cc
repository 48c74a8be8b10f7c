// XMLHttpRequest: asynchronous requests through the window's fetch loads,
// with the response read whole before the DONE state. The states change in
// order (OPENED, HEADERS_RECEIVED, LOADING, DONE), each with a
// readystatechange, then progress, load (or error, timeout, abort) and
// loadend. A synchronous open throws NotSupportedError: synchronous
// requests would stop the renderer's main thread.
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/base/string_util.h"
#include "engine/binding/binding_argument_cursor.h"
#include "engine/binding/binding_per_isolate_data.h"
#include "engine/binding/binding_template_builder.h"
#include "engine/binding/binding_type_info.h"
#include "engine/content/common/canonical_url.h"
#include "engine/content/common/request_header_rules.h"
#include "engine/content/common/url_origin.h"
#include "engine/content/renderer/dom_binding_helpers.h"
#include "engine/content/renderer/dom_fetch.h"
#include "engine/content/renderer/dom_lazy_globals.h"
#include "engine/content/renderer/dom_request_common.h"
#include "engine/content/renderer/dom_script_context.h"
#include "engine/content/renderer/dom_window_client.h"
#include "engine/net/http_token.h"

namespace engine {
namespace {

using Args = BindingArgumentCursor;
using Holder = v8::Local<v8::Object>;

void ThrowInvalidState(v8::Isolate* isolate, std::string_view message) {
  ThrowNamedError(isolate, "InvalidStateError", 11, message);
}

// The values are the readyState numbers that script sees, and their order matters: the code
// compares states with < and >=.
enum State {
  kUnsent = 0,
  kOpened = 1,
  kHeadersReceived = 2,
  kLoading = 3,
  kDone = 4
};

// The event types with an on... handler, in the order of their rows.
constexpr const char* kEventTypes[] = {
    "readystatechange", "loadstart", "progress", "abort", "error", "load",
    "timeout",          "loadend"};
// An index into this table is also the index into XhrObject::handlers and the template argument of
// HandlerGetter and HandlerSetter. Row 5 is "load", so onload uses <5>; a moved row needs its
// member rows changed too.
constexpr int kEventTypeCount = int(std::size(kEventTypes));

// Its address is the tag in a wrapper's first internal field, by which XhrOf knows an
// XMLHttpRequest.
const BindingTypeInfo kXhrInfo = {"XMLHttpRequest"};
// Only the address counts, as the key of the cached template.
const char kXhrTemplateKey = 0;

// The native half of one XMLHttpRequest. Its wrapper owns it: XhrConstruct allocates it, and the
// wrapper's weak callback deletes it.
struct XhrObject {
  // Weak, so this handle alone does not keep the wrapper alive.
  v8::Global<v8::Object> wrapper;
  State state = kUnsent;
  // True from send() until the request ends or is opened again. It tells an opened request from a
  // sent one, as both are in state kOpened.
  bool send_flag = false;
  std::string method;
  std::string url;
  // Names as first given, values of one name combined.
  std::vector<SubresourceHeaderRecord> request_headers;
  // Empty, "text", "arraybuffer", "blob" or "json"; the setter ignores other values.
  std::string response_type;
  // In milliseconds; 0 means no limit.
  double timeout = 0;
  bool with_credentials = false;
  int status = 0;
  std::string status_text;
  std::string response_url;
  std::vector<SubresourceHeaderRecord> response_headers;
  std::string body;
  // The object made for `response`, kept so that repeated reads give the same one. Empty until the
  // first read after DONE.
  v8::Global<v8::Value> response;
  // The running load, or 0 when there is none.
  int load_id = 0;
  v8::Global<v8::Function> handlers[kEventTypeCount];
  std::map<std::string, std::vector<v8::Global<v8::Function>>> listeners;
};

XhrObject* XhrOf(v8::Local<v8::Value> value) {
  if (!value->IsObject())
    return nullptr;
  v8::Local<v8::Object> object = value.As<v8::Object>();
  // The field count is checked before the fields are read, because reading a field an object does
  // not have is an error in V8. An object of another kind fails the tag comparison and gives null.
  if (object->InternalFieldCount() < 2 ||
      object->GetAlignedPointerFromInternalField(0) != &kXhrInfo) {
    return nullptr;
  }
  return static_cast<XhrObject*>(object->GetAlignedPointerFromInternalField(1));
}

// Members are ordinary functions that script can call on any receiver. A null result means a
// TypeError is already pending, and the caller just returns.
XhrObject* ThisXhr(Holder holder, Args* args) {
  XhrObject* xhr = XhrOf(holder);
  if (!xhr) {
    args->isolate()->ThrowException(v8::Exception::TypeError(
        ToV8(args->isolate(), "Illegal invocation: not an XMLHttpRequest.")));
  }
  return xhr;
}

// Runs the on... handler, then the listeners, of `type`, with an event
// carrying the progress counts.
void Fire(v8::Isolate* isolate,
          XhrObject* xhr,
          const char* type,
          double loaded = 0,
          double total = 0) {
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  v8::Local<v8::Object> target = xhr->wrapper.Get(isolate);
  v8::Local<v8::Object> event = v8::Object::New(isolate);
  auto set = [&](const char* name, v8::Local<v8::Value> value) {
    event->CreateDataProperty(context, ToV8(isolate, name), value)
        .FromMaybe(false);
  };
  set("type", ToV8(isolate, type));
  set("target", target);
  set("currentTarget", target);
  set("loaded", v8::Number::New(isolate, loaded));
  set("total", v8::Number::New(isolate, total));
  set("lengthComputable", v8::Boolean::New(isolate, total > 0));
  // The callbacks are gathered before the first one runs, so one that adds or removes listeners
  // cannot disturb the iteration. A listener removed during the event still runs this time, and an
  // added one waits for the next.
  std::vector<v8::Local<v8::Function>> callbacks;
  for (int i = 0; i < kEventTypeCount; ++i) {
    if (std::string_view(kEventTypes[i]) == type &&
        !xhr->handlers[i].IsEmpty()) {
      callbacks.push_back(xhr->handlers[i].Get(isolate));
    }
  }
  // Uses find rather than operator[], so that firing a type without listeners adds no empty entry.
  auto found = xhr->listeners.find(type);
  if (found != xhr->listeners.end()) {
    for (const auto& listener : found->second)
      callbacks.push_back(listener.Get(isolate));
  }
  for (v8::Local<v8::Function> callback : callbacks) {
    // One catch per callback: an exception is reported to the context and the remaining callbacks
    // still run.
    v8::TryCatch try_catch(isolate);
    v8::Local<v8::Value> argv[] = {event};
    if (callback->Call(context, target, 1, argv).IsEmpty() &&
        try_catch.HasCaught()) {
      if (DomScriptContext* dom = DomScriptContext::From(context))
        dom->ReportException(try_catch.Exception());
    }
  }
}

// The state is stored before the event, so handlers read the new readyState. They may call open()
// or abort(), so a caller with more steps to take has to compare the state again afterwards.
void SetState(v8::Isolate* isolate, XhrObject* xhr, State state) {
  xhr->state = state;
  Fire(isolate, xhr, "readystatechange");
}

// Leaves the state and the send flag alone; callers set those themselves. The cached `response`
// object goes as well, or a later request would return the old one.
void ResetResponse(XhrObject* xhr) {
  xhr->status = 0;
  xhr->status_text.clear();
  xhr->response_url.clear();
  xhr->response_headers.clear();
  xhr->body.clear();
  xhr->response.Reset();
}

// Ends the load without firing an event; a caller that owes the page one fires it itself.
void CancelLoad(v8::Isolate* isolate, XhrObject* xhr) {
  if (!xhr->load_id)
    return;
  if (DomScriptContext* dom =
          DomScriptContext::From(isolate->GetCurrentContext())) {
    dom->fetch_loads()->Cancel(xhr->load_id);
  }
  xhr->load_id = 0;
}

// A failure, timeout or abort: DONE with nothing, then its event.
void EndWithNothing(v8::Isolate* isolate, XhrObject* xhr, const char* event) {
  // The response is cleared and the flag dropped before the first event, so handlers find status 0
  // and an empty body. A timeout gives readystatechange, timeout, loadend.
  ResetResponse(xhr);
  xhr->send_flag = false;
  SetState(isolate, xhr, kDone);
  Fire(isolate, xhr, event);
  Fire(isolate, xhr, "loadend");
}

// The completion callback that Send hands to the fetch loads, with the wrapper as `owner`. The
// body is already whole here, so HEADERS_RECEIVED, LOADING and DONE follow each other within this
// one call.
void XhrDone(v8::Isolate* isolate,
             v8::Local<v8::Object> owner,
             DomFetchLoads::Outcome& outcome) {
  XhrObject* xhr = XhrOf(owner);
  if (!xhr)
    return;
  // Cleared first, so that an open() or abort() from a handler below does not try to cancel a load
  // that has finished.
  xhr->load_id = 0;
  if (outcome.failed) {
    EndWithNothing(isolate, xhr, outcome.timed_out ? "timeout" : "error");
    return;
  }
  xhr->status = outcome.head.http_status;
  xhr->status_text = outcome.head.status_text;
  xhr->response_url = outcome.head.url;
  xhr->response_headers = std::move(outcome.head.headers);
  xhr->body = std::move(outcome.body);
  // Taken before any handler runs, since one may clear the body. A body of 1200 bytes reports 1200
  // of 1200 in progress, load and loadend; an empty one reports 0 of 0 with lengthComputable
  // false.
  const double size = double(xhr->body.size());
  SetState(isolate, xhr, kHeadersReceived);
  if (xhr->state != kHeadersReceived)
    return;  // a handler opened or aborted it
  SetState(isolate, xhr, kLoading);
  // The same check as after HEADERS_RECEIVED: if a handler moved the request on, the rest of this
  // response is dropped.
  if (xhr->state != kLoading)
    return;
  Fire(isolate, xhr, "progress", size, size);
  xhr->send_flag = false;
  SetState(isolate, xhr, kDone);
  Fire(isolate, xhr, "load", size, size);
  Fire(isolate, xhr, "loadend", size, size);
}

void XhrConstruct(const v8::FunctionCallbackInfo<v8::Value>& info) {
  v8::Isolate* isolate = info.GetIsolate();
  // A plain call has no new instance whose internal fields could be filled.
  if (!info.IsConstructCall()) {
    isolate->ThrowException(v8::Exception::TypeError(
        ToV8(isolate, "XMLHttpRequest must be called with new.")));
    return;
  }
  auto* xhr = new XhrObject();
  v8::Local<v8::Object> object = info.This();
  // Field 0 holds the tag and field 1 the object, matching the two fields reserved in
  // AddXhrMembers. The const_cast is there because V8 takes a non-const pointer; XhrOf only
  // compares the address.
  object->SetAlignedPointerInInternalField(
      0, const_cast<BindingTypeInfo*>(&kXhrInfo));
  object->SetAlignedPointerInInternalField(1, xhr);
  xhr->wrapper.Reset(isolate, object);
  xhr->wrapper.SetWeak(
      xhr,
      [](const v8::WeakCallbackInfo<XhrObject>& info) {
        XhrObject* dead = info.GetParameter();
        // V8 requires the handle to be reset in this first callback. Deleting the object then also
        // releases its handler, listener and response handles.
        dead->wrapper.Reset();
        delete dead;
      },
      v8::WeakCallbackType::kParameter);
}

// All arguments are checked before the object is touched, so an open() that throws leaves the
// earlier request as it was.
void Open(Holder h, Args* a) {
  XhrObject* xhr = ThisXhr(h, a);
  if (!xhr)
    return;
  v8::Isolate* isolate = a->isolate();
  std::vector<v8::Local<v8::Value>> argv = a->GetRemaining();
  if (argv.size() < 2) {
    a->ThrowTypeError("XMLHttpRequest.open: a method and a URL are needed.");
    return;
  }
  // Leaving the third argument out means asynchronous. One that is present and falsy asks for a
  // synchronous request, so open(method, url, undefined) throws as well.
  if (argv.size() > 2 && !argv[2]->BooleanValue(isolate)) {
    ThrowNamedError(
        isolate, "NotSupportedError", 9,
        "XMLHttpRequest.open: synchronous requests are not supported.");
    return;
  }
  std::string method, url_text;
  // Converting an object runs its toString, which is page script and may throw.
  if (!ConvertToUtf8(isolate, argv[0], &method) ||
      !ConvertToUtf8(isolate, argv[1], &url_text)) {
    return;
  }
  // HTTP defines a method and a header name by the same token grammar, so one check serves both.
  if (!IsValidHeaderName(method)) {
    ThrowNamedError(
        isolate, "SyntaxError", 12,
        "XMLHttpRequest.open: '" + method + "' is not a valid method.");
    return;
  }
  if (IsForbiddenRequestMethod(method)) {
    ThrowNamedError(
        isolate, "SecurityError", 18,
        "XMLHttpRequest.open: the method '" + method + "' is not allowed.");
    return;
  }
  method = NormalizeRequestMethod(std::move(method));
  CanonicalUrl url = ResolveRequestUrl(
      FetchEnvironmentOf(isolate->GetCurrentContext()), url_text);
  if (!url.is_valid()) {
    ThrowNamedError(
        isolate, "SyntaxError", 12,
        "XMLHttpRequest.open: '" + url_text + "' is not a valid URL.");
    return;
  }
  // A request still under way is dropped without an abort event; its XhrObject is reused for the
  // new one.
  CancelLoad(isolate, xhr);
  xhr->method = method;
  xhr->url = url.spec();
  xhr->send_flag = false;
  xhr->request_headers.clear();
  ResetResponse(xhr);
  // Last, so that a readystatechange handler finds the request complete and may set headers or
  // call send() at once.
  SetState(isolate, xhr, kOpened);
}

void SetRequestHeader(Holder h, Args* a) {
  XhrObject* xhr = ThisXhr(h, a);
  if (!xhr)
    return;
  v8::Isolate* isolate = a->isolate();
  std::vector<v8::Local<v8::Value>> argv = a->GetRemaining();
  std::string name, value;
  if (argv.size() < 2) {
    a->ThrowTypeError(
        "XMLHttpRequest.setRequestHeader: a name and a value "
        "are needed.");
    return;
  }
  if (!ConvertToUtf8(isolate, argv[0], &name) ||
      !ConvertToUtf8(isolate, argv[1], &value)) {
    return;
  }
  // Checked after the conversions, which can run script and so change the state. Headers are
  // accepted only between open() and send().
  if (xhr->state != kOpened || xhr->send_flag) {
    ThrowInvalidState(isolate,
                      "XMLHttpRequest.setRequestHeader: the request "
                      "is not opened, or already sent.");
    return;
  }
  // Only spaces and tabs at the ends are cut, and before validation: " a b\t" becomes "a b".
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
    value.erase(0, 1);
  while (!value.empty() && (value.back() == ' ' || value.back() == '\t'))
    value.pop_back();
  if (!IsValidHeaderName(name) || !IsValidHeaderValue(value)) {
    ThrowNamedError(isolate, "SyntaxError", 12,
                    "XMLHttpRequest.setRequestHeader: '" + name +
                        "' or its value is not valid.");
    return;
  }
  if (IsForbiddenRequestHeaderName(name))
    return;  // dropped, as pages expect
  // Names match without regard to case and the first spelling stays: "X-Tag" with "1" and then
  // "x-tag" with "2" gives one header, "X-Tag: 1, 2".
  for (SubresourceHeaderRecord& header : xhr->request_headers) {
    if (ToLowerASCII(header.name) == ToLowerASCII(name)) {
      header.value += ", " + value;
      return;
    }
  }
  xhr->request_headers.push_back({name, value});
}

void Send(Holder h, Args* a) {
  XhrObject* xhr = ThisXhr(h, a);
  if (!xhr)
    return;
  v8::Isolate* isolate = a->isolate();
  if (xhr->state != kOpened || xhr->send_flag) {
    ThrowInvalidState(isolate,
                      "XMLHttpRequest.send: the request is not "
                      "opened, or already sent.");
    return;
  }
  DomScriptContext* dom = DomScriptContext::From(isolate->GetCurrentContext());
  // Without a script context there are no fetch loads to start, so the call does nothing.
  if (!dom)
    return;
  std::vector<v8::Local<v8::Value>> argv = a->GetRemaining();
  auto request = std::make_unique<DomFetchLoads::Request>();
  request->record.url = xhr->url;
  request->record.destination = SubresourceDestination::kXhr;
  request->record.method = xhr->method;
  request->record.headers = xhr->request_headers;
  // A body passed with GET or HEAD is ignored without an error and is not even converted.
  const bool no_body = xhr->method == "GET" || xhr->method == "HEAD";
  bool oversized = false;
  if (!no_body && !argv.empty() && !argv[0]->IsNullOrUndefined()) {
    DomFetchBody body;
    if (!DomFetchBodyFrom(isolate, argv[0], &body))
      return;
    // An oversized body does not throw here. It is noted and reported below as a network error,
    // after loadstart, as the page would see a failed load.
    oversized = body.bytes.size() > kMaxFetchBodyBytes;
    if (!oversized)
      request->record.body = std::move(body.bytes);
    // A Content-Type set by the page wins over the one derived from the body, whatever the case of
    // its name.
    bool typed = false;
    for (const SubresourceHeaderRecord& header : request->record.headers)
      typed = typed || ToLowerASCII(header.name) == "content-type";
    if (!typed && !body.content_type.empty())
      request->record.headers.push_back({"Content-Type", body.content_type});
  }
  const DomFetchEnvironment environment =
      FetchEnvironmentOf(isolate->GetCurrentContext());
  SetRequestDocument(environment, request.get());
  request->cross_origin =
      IsCrossOriginRequest(environment, CanonicalUrl(xhr->url));
  request->record.mode = SubresourceRequestMode::kCors;
  request->record.credentials = xhr->with_credentials
                                    ? SubresourceCredentials::kInclude
                                    : SubresourceCredentials::kSameOrigin;
  // True for every same-origin request and, across origins, only with withCredentials; this
  // follows from the two credentials modes chosen above.
  request->credentials_sent = xhr->with_credentials || !request->cross_origin;
  // Set before loadstart fires, so that a second send() from its handler throws instead of
  // starting another load.
  xhr->send_flag = true;
  ResetResponse(xhr);
  Fire(isolate, xhr, "loadstart");
  if (xhr->state != kOpened || !xhr->send_flag)
    return;  // a handler opened or aborted it again
  if (oversized) {
    EndWithNothing(isolate, xhr, "error");
    return;
  }
  // The id is kept so that open() and abort() can cancel the load. The wrapper goes along as the
  // owner from which XhrDone finds this object again.
  xhr->load_id =
      dom->fetch_loads()->Start(std::move(request), xhr->wrapper.Get(isolate),
                                &XhrDone, v8::Local<v8::Object>());
  // The value is read once, here. A later change of `timeout` does not reach a load that is
  // already running.
  if (xhr->timeout > 0)
    dom->fetch_loads()->SetTimeout(xhr->load_id, xhr->timeout);
}

void Abort(Holder h, Args* a) {
  XhrObject* xhr = ThisXhr(h, a);
  if (!xhr)
    return;
  v8::Isolate* isolate = a->isolate();
  // The load goes first, so that its completion does not arrive after the abort events.
  CancelLoad(isolate, xhr);
  // Events fire only for a request under way. One that is opened but not sent keeps its state and
  // stays ready for send().
  if ((xhr->state == kOpened && xhr->send_flag) ||
      xhr->state == kHeadersReceived || xhr->state == kLoading) {
    EndWithNothing(isolate, xhr, "abort");
  }
  // Asked again because an abort handler may have called open(), and that new request must stay.
  // Otherwise DONE falls back to UNSENT without a readystatechange.
  if (xhr->state == kDone) {
    xhr->state = kUnsent;
    ResetResponse(xhr);
  }
}

// Serves both `response` and `responseText`. Text is readable from LOADING on; the other types
// give null until DONE.
v8::Local<v8::Value> ResponseValue(v8::Isolate* isolate, XhrObject* xhr) {
  const std::string& type = xhr->response_type;
  if (type.empty() || type == "text") {
    if (xhr->state < kLoading)
      return v8::String::Empty(isolate);
    return ToV8(isolate, xhr->body);
  }
  if (xhr->state != kDone)
    return v8::Null(isolate);
  // Built once per response, so that xhr.response === xhr.response holds for buffers, blobs and
  // parsed JSON.
  if (!xhr->response.IsEmpty())
    return xhr->response.Get(isolate);
  v8::Local<v8::Value> made = v8::Null(isolate);
  if (type == "arraybuffer") {
    made = BytesToArrayBuffer(isolate, xhr->body);
  } else if (type == "blob") {
    std::string content_type;
    // The response's own content type, in lower case, becomes the blob's type.
    CombinedHeaderValue(xhr->response_headers, "content-type", &content_type);
    v8::Local<v8::Object> blob;
    if (DomNewBlob(isolate, xhr->body, ToLowerASCII(content_type))
            .ToLocal(&blob))
      made = blob;
  } else if (type == "json") {
    // A body that is not valid JSON throws nothing at the page: the catch swallows the error and
    // the result stays null.
    v8::TryCatch try_catch(isolate);
    v8::Local<v8::Value> parsed;
    if (v8::JSON::Parse(isolate->GetCurrentContext(), ToV8(isolate, xhr->body))
            .ToLocal(&parsed)) {
      made = parsed;
    }
  }
  // A null result is kept too: a handle to null is not empty, so a body that failed to parse is
  // not parsed again.
  xhr->response.Reset(isolate, made);
  return made;
}

// One instance per row of kEventTypes. An unset handler reads as null rather than undefined.
template <int kType>
void HandlerGetter(Holder h, Args* a) {
  XhrObject* xhr = ThisXhr(h, a);
  if (!xhr)
    return;
  if (xhr->handlers[kType].IsEmpty())
    a->SetReturnValue(v8::Null(a->isolate()));
  else
    a->SetReturnValue(xhr->handlers[kType].Get(a->isolate()));
}

template <int kType>
void HandlerSetter(Holder h, Args* a) {
  XhrObject* xhr = ThisXhr(h, a);
  v8::Local<v8::Value> handler;
  if (!xhr || !a->GetNext(&handler))
    return;
  // Anything but a function clears the handler, so `xhr.onload = null` removes it.
  if (handler->IsFunction())
    xhr->handlers[kType].Reset(a->isolate(), handler.As<v8::Function>());
  else
    xhr->handlers[kType].Reset();
}

// clang-format off
const DomMemberRow kXhrMembers[] = {
    {"open", &Open, nullptr, nullptr},
    {"setRequestHeader", &SetRequestHeader, nullptr, nullptr},
    {"send", &Send, nullptr, nullptr},
    {"abort", &Abort, nullptr, nullptr},
    {"getResponseHeader", [](Holder h, Args* a) {
       XhrObject* xhr = ThisXhr(h, a);
       v8::Local<v8::Value> name_value;
       std::string name, value;
       if (!xhr || !a->GetNext(&name_value) ||
           !ConvertToUtf8(a->isolate(), name_value, &name)) {
         return;
       }
       // Before HEADERS_RECEIVED and for a header that is absent the result is null, not an empty
       // string. The name is lowered before the lookup, so script may use any case.
       if (xhr->state >= kHeadersReceived &&
           CombinedHeaderValue(xhr->response_headers, ToLowerASCII(name), &value)) {
         a->SetReturnValue(ToV8(a->isolate(), value));
       } else {
         a->SetReturnValue(v8::Null(a->isolate()));
       } }, nullptr, nullptr},
    {"getAllResponseHeaders", [](Holder h, Args* a) {
       XhrObject* xhr = ThisXhr(h, a);
       if (!xhr)
         return;
       // The map sorts the lines by name and joins repeated headers: two "vary" headers with
       // values a and b give one line, "vary: a, b". Before HEADERS_RECEIVED the text is empty.
       std::map<std::string, std::string> combined;
       if (xhr->state >= kHeadersReceived) {
         for (const SubresourceHeaderRecord& header : xhr->response_headers) {
           std::string& value = combined[header.name];
           value += (value.empty() ? "" : ", ") + header.value;
         }
       }
       std::string text;
       for (const auto& [name, value] : combined)
         text += name + ": " + value + "\r\n";
       a->SetReturnValue(ToV8(a->isolate(), text)); }, nullptr, nullptr},
    {"addEventListener", [](Holder h, Args* a) {
       XhrObject* xhr = ThisXhr(h, a);
       v8::Local<v8::Value> type_value, callback;
       std::string type;
       // A callback that is not a function is ignored without an exception, so listener objects
       // are not supported.
       if (!xhr || !a->GetNext(&type_value) || !a->GetNext(&callback) ||
           !ConvertToUtf8(a->isolate(), type_value, &type) ||
           !callback->IsFunction()) {
         return;
       }
       auto& list = xhr->listeners[type];
       // The same function is kept once per type and keeps its first place in the order.
       for (const auto& listener : list) {
         if (listener.Get(a->isolate())->StrictEquals(callback))
           return;
       }
       list.emplace_back(a->isolate(), callback.As<v8::Function>()); },
     nullptr, nullptr},
    {"removeEventListener", [](Holder h, Args* a) {
       XhrObject* xhr = ThisXhr(h, a);
       v8::Local<v8::Value> type_value, callback;
       std::string type;
       if (!xhr || !a->GetNext(&type_value) || !a->GetNext(&callback) ||
           !ConvertToUtf8(a->isolate(), type_value, &type)) {
         return;
       }
       auto& list = xhr->listeners[type];
       for (auto it = list.begin(); it != list.end(); ++it) {
         // At most one entry can match, since addEventListener refuses duplicates, so the search
         // ends at the first. It must also end there because erase invalidates the iterator.
         if (it->Get(a->isolate())->StrictEquals(callback)) {
           list.erase(it);
           return;
         }
       } }, nullptr, nullptr},
    {"readyState", nullptr, [](Holder h, Args* a) {
       if (XhrObject* x = ThisXhr(h, a)) a->Return(int(x->state)); }, nullptr},
    {"status", nullptr, [](Holder h, Args* a) {
       if (XhrObject* x = ThisXhr(h, a)) a->Return(x->status); }, nullptr},
    {"statusText", nullptr, [](Holder h, Args* a) {
       if (XhrObject* x = ThisXhr(h, a)) a->Return(x->status_text); }, nullptr},
    {"responseURL", nullptr, [](Holder h, Args* a) {
       if (XhrObject* x = ThisXhr(h, a)) a->Return(x->response_url); }, nullptr},
    {"responseText", nullptr, [](Holder h, Args* a) {
       XhrObject* x = ThisXhr(h, a);
       if (!x)
         return;
       // Throws instead of returning text for the other types; `response` is the member to read
       // for those.
       if (!x->response_type.empty() && x->response_type != "text") {
         ThrowInvalidState(a->isolate(), "XMLHttpRequest.responseText: the "
                                         "response type is not text.");
         return;
       }
       a->SetReturnValue(ResponseValue(a->isolate(), x)); }, nullptr},
    {"response", nullptr, [](Holder h, Args* a) {
       if (XhrObject* x = ThisXhr(h, a))
         a->SetReturnValue(ResponseValue(a->isolate(), x)); }, nullptr},
    {"responseType",
     nullptr,
     [](Holder h, Args* a) {
       if (XhrObject* x = ThisXhr(h, a)) a->Return(x->response_type); },
     [](Holder h, Args* a) {
       XhrObject* x = ThisXhr(h, a);
       v8::Local<v8::Value> value;
       std::string type;
       if (!x || !a->GetNext(&value) || !ConvertToUtf8(a->isolate(), value, &type))
         return;
       // From LOADING on the type is fixed, so a cached `response` always fits the type it was
       // made for.
       if (x->state == kLoading || x->state == kDone) {
         ThrowInvalidState(a->isolate(), "XMLHttpRequest.responseType: the "
                                         "response is already loading.");
         return;
       }
       // An unknown type is ignored and the old one stays, without an exception.
       if (type.empty() || type == "text" || type == "arraybuffer" ||
           type == "blob" || type == "json") {
         x->response_type = type;
       } }},
    {"timeout",
     nullptr,
     [](Holder h, Args* a) {
       if (XhrObject* x = ThisXhr(h, a)) a->Return(x->timeout); },
     [](Holder h, Args* a) {
       XhrObject* x = ThisXhr(h, a);
       v8::Local<v8::Value> value;
       double ms = 0;
       if (x && a->GetNext(&value) &&
           value->NumberValue(a->isolate()->GetCurrentContext()).To(&ms)) {
         // Negative numbers and NaN turn the limit off: -5 is stored as 0, and 250 stays 250.
         x->timeout = ms > 0 && ms == ms ? ms : 0;
       } }},
    {"withCredentials",
     nullptr,
     [](Holder h, Args* a) {
       if (XhrObject* x = ThisXhr(h, a)) a->Return(x->with_credentials); },
     [](Holder h, Args* a) {
       XhrObject* x = ThisXhr(h, a);
       v8::Local<v8::Value> value;
       if (!x || !a->GetNext(&value))
         return;
       // Send copies the flag into the request, so it may change only before that: while unsent,
       // or opened and not yet sent.
       if (x->send_flag || (x->state != kUnsent && x->state != kOpened)) {
         ThrowInvalidState(a->isolate(), "XMLHttpRequest.withCredentials: "
                                         "the request was already sent.");
         return;
       }
       x->with_credentials = value->BooleanValue(a->isolate()); }},
    {"onreadystatechange", nullptr, &HandlerGetter<0>, &HandlerSetter<0>},
    {"onloadstart", nullptr, &HandlerGetter<1>, &HandlerSetter<1>},
    {"onprogress", nullptr, &HandlerGetter<2>, &HandlerSetter<2>},
    {"onabort", nullptr, &HandlerGetter<3>, &HandlerSetter<3>},
    {"onerror", nullptr, &HandlerGetter<4>, &HandlerSetter<4>},
    {"onload", nullptr, &HandlerGetter<5>, &HandlerSetter<5>},
    {"ontimeout", nullptr, &HandlerGetter<6>, &HandlerSetter<6>},
    {"onloadend", nullptr, &HandlerGetter<7>, &HandlerSetter<7>},
};
// clang-format on

}  // namespace

void DomFetchLoads::AddXhrMembers(v8::Isolate* isolate,
                                  v8::Local<v8::ObjectTemplate> global) {
  // The template is made once per isolate and shared by its contexts. Without per-isolate data
  // there is nowhere to keep it, and each call makes a new one.
  BindingPerIsolateData* data = BindingPerIsolateData::From(isolate);
  v8::Local<v8::FunctionTemplate> xhr =
      data ? data->GetFunctionTemplate(&kXhrTemplateKey)
           : v8::Local<v8::FunctionTemplate>();
  if (xhr.IsEmpty()) {
    xhr = v8::FunctionTemplate::New(isolate, XhrConstruct);
    xhr->SetClassName(ToV8(isolate, "XMLHttpRequest"));
    // XhrConstruct fills these two fields, and XhrOf rejects an object with fewer.
    xhr->InstanceTemplate()->SetInternalFieldCount(2);
    ApplyMemberRows(isolate, xhr->PrototypeTemplate(), "XMLHttpRequest",
                    kXhrMembers);
    // In the order of the State enum, since the index becomes the constant's value: index 4 gives
    // DONE = 4.
    const char* kStates[] = {"UNSENT", "OPENED", "HEADERS_RECEIVED", "LOADING",
                             "DONE"};
    // Each constant goes on the constructor and on the prototype, so XMLHttpRequest.DONE and
    // xhr.DONE both read 4, and script cannot overwrite them.
    for (int i = 0; i < 5; ++i) {
      xhr->Set(ToV8(isolate, kStates[i]), v8::Integer::New(isolate, i),
               v8::ReadOnly);
      xhr->PrototypeTemplate()->Set(ToV8(isolate, kStates[i]),
                                    v8::Integer::New(isolate, i), v8::ReadOnly);
    }
    if (data)
      data->SetFunctionTemplate(&kXhrTemplateKey, xhr);
  }
  SetLazyGlobalInterface(isolate, global, "XMLHttpRequest", xhr);
}

}  // namespace engine

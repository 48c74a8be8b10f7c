// navigator, the page's clipboard, Notification and fullscreen.
#include "engine/content/renderer/dom_page_requests.h"

#include <sys/utsname.h>

#include <iterator>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include "engine/base/bind.h"
#include "engine/base/single_thread_task_runner.h"
#include "engine/binding/binding_argument_cursor.h"
#include "engine/content/renderer/dom_binding_helpers.h"
#include "engine/content/renderer/dom_bindings.h"
#include "engine/content/renderer/dom_data.h"
#include "engine/content/renderer/dom_document.h"
#include "engine/content/renderer/dom_element.h"
#include "engine/content/renderer/dom_event.h"
#include "engine/content/renderer/dom_script_context.h"
#include "engine/content/renderer/dom_uncaught_errors.h"
#include "engine/content/renderer/dom_window_client.h"

namespace engine {
namespace {

using Args = BindingArgumentCursor;
using Holder = v8::Local<v8::Object>;

// Gives page script navigator, its clipboard, Notification and the fullscreen members, and carries
// their requests to the main process. A member callback finds the context's DomPageRequests,
// checks receiver or arguments, hands out a promise where the interface has one, and calls through
// the window client's remote. The answer, or a posted task when there is no remote, enters the
// context again, updates the kept state, fires events and settles the promise. The callbacks share
// the facts, permission, single objects and fullscreen element kept in DomPageRequests; tasks
// reach it by weak pointer, as the context may go before an answer comes.
DomPageRequests* RequestsOf(Args* args) {
  DomScriptContext* context = ContextOf(args);
  return context ? context->page_requests() : nullptr;
}

// The requests behind navigator's members (`clipboard` false) or
// navigator.clipboard's; null with a TypeError thrown for another receiver.
DomPageRequests* RequestsFor(Holder holder, Args* args, bool clipboard) {
  DomPageRequests* requests = RequestsOf(args);
  // Without a context the callback ends quietly: null comes back here with no exception thrown.
  if (!requests)
    return nullptr;
  v8::Local<v8::Object> expected =
      clipboard ? requests->Clipboard() : requests->Navigator();
  // The check is by identity. Each context has one navigator and one clipboard object, so an
  // object that merely inherits from them is refused as well.
  if (!holder->StrictEquals(expected)) {
    args->ThrowTypeError(clipboard
                             ? "Illegal invocation: the receiver is not a "
                               "Clipboard."
                             : "Illegal invocation: the receiver is not a "
                               "Navigator.");
    return nullptr;
  }
  return requests;
}

// Folds a missing context, a missing client, a missing remote and an unbound one into null, so
// that callers have a single case to answer.
ipc::Remote<FramePageRequests>* RemoteOf(DomScriptContext* context) {
  DomWindowClient* client = context ? context->window_client() : nullptr;
  ipc::Remote<FramePageRequests>* remote =
      client ? client->GetPageRequests() : nullptr;
  return remote && remote->is_bound() ? remote : nullptr;
}

v8::Local<v8::Private> PrivateKey(v8::Isolate* isolate, const char* name) {
  // ForApi gives the same key for the same name throughout the isolate, so code that reads a
  // private property need not share a handle with the code that wrote it.
  return v8::Private::ForApi(isolate, ToV8(isolate, name));
}

v8::Local<v8::Value> NotAllowedError(v8::Local<v8::Context> context,
                                     const std::string& message) {
  v8::Local<v8::Object> error;
  // Making the DOMException can itself fail; the promise still needs a reason, so a plain error
  // with the same name takes its place.
  if (NewDomException(context, "NotAllowedError", message).ToLocal(&error))
    return error;
  return MakeNamedError(context->GetIsolate(), "NotAllowedError", 0, message);
}

// A promise of a page request, settled from a later task unless its
// context went first.
struct PendingPromise {
  WeakPtr<DomPageRequests> owner;
  v8::Global<v8::Promise::Resolver> resolver;

  // Null (and nothing to settle) when the context went.
  DomScriptContext* Enter() const {
    // The weak pointer turns null with its DomPageRequests, so a late answer finds out here that
    // its page is gone.
    return owner ? owner->context() : nullptr;
  }
};

std::unique_ptr<PendingPromise> NewPromise(DomPageRequests* requests,
                                           Args* args) {
  v8::Isolate* isolate = args->isolate();
  v8::Local<v8::Promise::Resolver> resolver;
  // Null means that no promise could be made; callers then return at once and send nothing.
  if (!v8::Promise::Resolver::New(isolate->GetCurrentContext())
           .ToLocal(&resolver)) {
    return nullptr;
  }
  // The promise is handed to the script before the request is even tried. From here on a failure
  // has to reject it; throwing as well would report the same failure twice.
  args->SetReturnValue(resolver->GetPromise());
  auto pending = std::make_unique<PendingPromise>();
  pending->owner = requests->GetWeakPtr();
  pending->resolver.Reset(isolate, resolver);
  return pending;
}

// Settles `pending` with the value `make` builds in its context.
template <typename MakeValue>
void Settle(std::unique_ptr<PendingPromise> pending,
            bool fulfil,
            MakeValue make) {
  // Takes the promise over, so it can be settled only once. When the context is gone `make` never
  // runs and the promise is left as it is.
  DomScriptContext* script_context = pending ? pending->Enter() : nullptr;
  if (!script_context)
    return;
  v8::Isolate* isolate = script_context->isolate();
  // Settling happens in tasks and replies, where no script is on the stack: the handle scope and
  // the entered context have to be set up here before a V8 value is made.
  v8::HandleScope scope(isolate);
  v8::Local<v8::Context> context = script_context->context();
  v8::Context::Scope context_scope(context);
  v8::Local<v8::Promise::Resolver> resolver = pending->resolver.Get(isolate);
  v8::Local<v8::Value> value = make(context);
  if (fulfil)
    resolver->Resolve(context, value).FromMaybe(false);
  else
    resolver->Reject(context, value).FromMaybe(false);
  // Runs the page's `then` handlers now, as no script call is about to end that would do it. Page
  // code may therefore run inside Settle, and callers should finish their own state changes first.
  isolate->PerformMicrotaskCheckpoint();
}

// Settles from a task (the answer of a request that never left).
template <typename MakeValue>
void SettleSoon(std::unique_ptr<PendingPromise> pending,
                bool fulfil,
                MakeValue make) {
  // The task runs after the current call has returned, so the page can attach its handlers before
  // the answer comes. `make` is kept until then and must capture by value; a reference to a local
  // of the caller would be dead.
  SingleThreadTaskRunner::GetCurrentDefault()->PostTask(
      FROM_HERE,
      BindOnce(
          [](std::unique_ptr<PendingPromise> pending, bool fulfil,
             MakeValue make) { Settle(std::move(pending), fulfil, make); },
          std::move(pending), fulfil, make));
}

// ---- navigator ----

std::string Platform() {
  struct utsname name;
  // When uname fails, the bare system name is the answer. Otherwise the machine is added: "x86_64"
  // gives "Linux x86_64".
  if (uname(&name) != 0)
    return "Linux";
  return std::string("Linux ") + name.machine;
}

void UserAgent(Holder holder, Args* args) {
  if (DomPageRequests* requests = RequestsFor(holder, args, false))
    ReturnString(args, requests->navigator_info().user_agent);
}

void Language(Holder holder, Args* args) {
  if (DomPageRequests* requests = RequestsFor(holder, args, false)) {
    // The first entry of the list is the single language, so it agrees with the first entry of
    // navigator.languages.
    const auto& languages = requests->navigator_info().languages;
    ReturnString(args, languages.empty() ? "en-US" : languages.front());
  }
}

void Languages(Holder holder, Args* args) {
  DomPageRequests* requests = RequestsFor(holder, args, false);
  if (!requests)
    return;
  v8::Isolate* isolate = args->isolate();
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  // The same frozen array on every read, as pages compare it.
  v8::Local<v8::Private> key = PrivateKey(isolate, "vornelle.languages");
  v8::Local<v8::Value> kept;
  // The array is kept under a private key on the navigator object itself. Once it is made, a later
  // set_navigator_info no longer changes what this getter returns, so the facts should be in place
  // before script reads them.
  if (holder->GetPrivate(context, key).ToLocal(&kept) && kept->IsArray()) {
    args->SetReturnValue(kept);
    return;
  }
  const auto& languages = requests->navigator_info().languages;
  v8::Local<v8::Array> list = v8::Array::New(isolate);
  for (uint32_t i = 0; i < languages.size(); ++i)
    list->Set(context, i, ToV8(isolate, languages[i])).FromMaybe(false);
  // Frozen only after it is filled, since a frozen array takes no more elements, and before it is
  // kept, so script never sees a changeable one.
  list->SetIntegrityLevel(context, v8::IntegrityLevel::kFrozen)
      .FromMaybe(false);
  holder->SetPrivate(context, key, list).FromMaybe(false);
  args->SetReturnValue(list);
}

void PlatformGetter(Holder holder, Args* args) {
  if (RequestsFor(holder, args, false))
    ReturnString(args, Platform());
}

void OnLine(Holder holder, Args* args) {
  // The renderer hears of no network changes: always connected.
  if (RequestsFor(holder, args, false))
    args->Return(true);
}

void CookieEnabled(Holder holder, Args* args) {
  if (RequestsFor(holder, args, false))
    args->Return(true);
}

void HardwareConcurrency(Holder holder, Args* args) {
  if (!RequestsFor(holder, args, false))
    return;
  const unsigned count = std::thread::hardware_concurrency();
  // The standard library may answer 0 when it does not know the number; pages get at least 1.
  args->Return(static_cast<int32_t>(count ? count : 1));
}

void ClipboardGetter(Holder holder, Args* args) {
  if (DomPageRequests* requests = RequestsFor(holder, args, false))
    args->SetReturnValue(requests->Clipboard());
}

// Each row has the function of a method in its second place or that of a property read in its
// third, and null in the places it does not use.
constexpr DomMemberRow kNavigatorRows[] = {
    {"userAgent", nullptr, UserAgent, nullptr},
    {"language", nullptr, Language, nullptr},
    {"languages", nullptr, Languages, nullptr},
    {"platform", nullptr, PlatformGetter, nullptr},
    {"onLine", nullptr, OnLine, nullptr},
    {"cookieEnabled", nullptr, CookieEnabled, nullptr},
    {"hardwareConcurrency", nullptr, HardwareConcurrency, nullptr},
    {"clipboard", nullptr, ClipboardGetter, nullptr},
};

// A worker's navigator: no clipboard, no cookies.
constexpr DomMemberRow kWorkerNavigatorRows[] = {
    {"userAgent", nullptr, UserAgent, nullptr},
    {"language", nullptr, Language, nullptr},
    {"languages", nullptr, Languages, nullptr},
    {"platform", nullptr, PlatformGetter, nullptr},
    {"onLine", nullptr, OnLine, nullptr},
    {"hardwareConcurrency", nullptr, HardwareConcurrency, nullptr},
};

// ---- navigator.clipboard ----

void WriteText(Holder holder, Args* args) {
  // The receiver is checked before the promise exists, so a wrong receiver throws, while a wrong
  // argument further down rejects.
  DomPageRequests* requests = RequestsFor(holder, args, true);
  if (!requests)
    return;
  std::unique_ptr<PendingPromise> pending = NewPromise(requests, args);
  if (!pending)
    return;
  // A bad argument rejects the promise, as for every promise-returning
  // method.
  std::string text;
  {
    v8::Isolate* isolate = args->isolate();
    // Converting the argument can run page code, such as a toString that throws. The exception is
    // caught here so that it becomes the promise's reason and does not leave the call as well.
    v8::TryCatch try_catch(isolate);
    if (!NextString(args, &text)) {
      // A failure without an exception is taken as a missing argument, and a TypeError is made for
      // it.
      v8::Local<v8::Value> error =
          try_catch.HasCaught() ? try_catch.Exception()
                                : v8::Exception::TypeError(ToV8(
                                      isolate, "1 argument required."));
      // A terminated script can take no more work, so the promise is left unsettled.
      if (try_catch.HasTerminated())
        return;
      // The exception goes to the promise now; the catcher must forget it before V8 is called
      // again.
      try_catch.Reset();
      // Rejected directly and not through Settle: the page's own call is still running, and no
      // microtask checkpoint belongs in the middle of it.
      pending->resolver.Get(isolate)
          ->Reject(isolate->GetCurrentContext(), error)
          .FromMaybe(false);
      return;
    }
  }
  ipc::Remote<FramePageRequests>* remote = RemoteOf(requests->context());
  // The limit counts bytes of the converted string, not characters, and a text of exactly the
  // limit is still sent. An over-long text is refused here without troubling the main process.
  if (!remote || text.size() > kMaxPageClipboardTextBytes) {
    // Captured by value for the later task. When the text is too long and the remote is missing
    // too, the message speaks of the length.
    const bool too_long = text.size() > kMaxPageClipboardTextBytes;
    SettleSoon(std::move(pending), false,
               [too_long](v8::Local<v8::Context> context) {
                 return NotAllowedError(
                     context, too_long ? "The text is too long to write."
                                       : "The clipboard cannot be reached.");
               });
    return;
  }
  remote->Call<frame_page_requests::WriteClipboardText>(
      PageClipboardTextRecord{std::move(text)},
      BindOnce(
          [](std::unique_ptr<PendingPromise> pending,
             ipc::CallResult<PageRequestReply> result) {
            // A call that failed, for instance because the other side went away, counts as a
            // refusal, so the promise is settled either way. `allowed` picks both fulfil or reject
            // and the value that goes with it.
            const bool allowed = result.ok() && result.reply.allowed;
            Settle(std::move(pending), allowed,
                   [allowed](v8::Local<v8::Context> context) {
                     return allowed
                                ? v8::Undefined(context->GetIsolate())
                                      .As<v8::Value>()
                                : NotAllowedError(
                                      context,
                                      "Writing the clipboard needs a user "
                                      "gesture or the application's "
                                      "permission.");
                   });
          },
          std::move(pending)));
}

void ReadText(Holder holder, Args* args) {
  DomPageRequests* requests = RequestsFor(holder, args, true);
  if (!requests)
    return;
  // No argument is read, so the only refusal on this side is a missing remote; whether reading is
  // permitted is left to the answer.
  std::unique_ptr<PendingPromise> pending = NewPromise(requests, args);
  if (!pending)
    return;
  ipc::Remote<FramePageRequests>* remote = RemoteOf(requests->context());
  if (!remote) {
    SettleSoon(std::move(pending), false, [](v8::Local<v8::Context> context) {
      return NotAllowedError(context, "The clipboard cannot be reached.");
    });
    return;
  }
  remote->Call<frame_page_requests::ReadClipboardText>(
      PageRequestEmptyRecord{},
      BindOnce(
          [](std::unique_ptr<PendingPromise> pending,
             ipc::CallResult<PageRequestReply> result) {
            const bool allowed = result.ok() && result.reply.allowed;
            // The text is taken from the reply only when reading was allowed; a refused reply
            // cannot bring any text to the page.
            std::string text = allowed ? std::move(result.reply.text) : "";
            // Capturing `text` by reference works because Settle calls the function before it
            // returns. The same lambda given to SettleSoon would read a dead string.
            Settle(std::move(pending), allowed,
                   [allowed, &text](v8::Local<v8::Context> context) {
                     return allowed
                                ? ToV8(context->GetIsolate(), text)
                                      .As<v8::Value>()
                                : NotAllowedError(
                                      context,
                                      "Reading the clipboard needs a user "
                                      "gesture or the application's "
                                      "permission.");
                   });
          },
          std::move(pending)));
}

constexpr DomMemberRow kClipboardRows[] = {
    {"writeText", WriteText, nullptr, nullptr},
    {"readText", ReadText, nullptr, nullptr},
};

// Runs when script calls or constructs one of these interfaces. Navigator and MemberObject make
// their objects from the instance template, which does not come through here.
void IllegalConstructor(const v8::FunctionCallbackInfo<v8::Value>& info) {
  ThrowTypeError(info.GetIsolate(), "Illegal constructor");
}

// ---- Notification ----

const char* PermissionName(PageNotificationPermission permission) {
  // The answer comes from another process; a value outside the three cases falls through to
  // "denied" as well.
  switch (permission) {
    case PageNotificationPermission::kDefault:
      return "default";
    case PageNotificationPermission::kGranted:
      return "granted";
    case PageNotificationPermission::kDenied:
      break;
  }
  return "denied";
}

// Matched by index with `values` in ConstructNotification, so the order of the two arrays has to
// stay the same.
constexpr const char* kNotificationFields[] = {"title", "body", "tag"};

// Fires "error" at the notification `target` (its show was refused).
void FireNotificationError(WeakPtr<DomPageRequests> owner,
                           v8::Global<v8::Object> target) {
  // Runs as a reply or a task of its own, so it enters the context itself. Nothing fires once the
  // page is gone, and the handle on the notification is simply dropped.
  DomScriptContext* script_context = owner ? owner->context() : nullptr;
  if (!script_context)
    return;
  v8::Isolate* isolate = script_context->isolate();
  v8::HandleScope scope(isolate);
  v8::Local<v8::Context> context = script_context->context();
  v8::Context::Scope context_scope(context);
  scoped_refptr<DomEvent> event =
      DomEvent::Create("error", DomEventInterface::kEvent, /*bubbles=*/false,
                       /*cancelable=*/false, /*trusted=*/true);
  FirePageEvent(script_context, target.Get(isolate), event.get(),
                script_context->WrapEvent(event.get()));
  // Promises that the error handlers resolved get their reactions now, as no outer script call
  // will end to run them.
  isolate->PerformMicrotaskCheckpoint();
}

void ConstructNotification(const v8::FunctionCallbackInfo<v8::Value>& info) {
  v8::Isolate* isolate = info.GetIsolate();
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  DomScriptContext* script_context = DomScriptContext::From(context);
  // Checks everything that can throw before the object is marked or given properties, so a failed
  // construction leaves nothing half made and sends no request.
  if (!info.IsConstructCall()) {
    ThrowTypeError(isolate,
                   "Failed to construct 'Notification': Please use the 'new' "
                   "operator.");
    return;
  }
  if (info.Length() < 1) {
    ThrowTypeError(isolate,
                   "Failed to construct 'Notification': 1 argument required.");
    return;
  }
  if (!script_context)
    return;
  PageNotificationRecord record;
  if (!ConvertToUtf8(isolate, info[0], &record.title))
    return;
  v8::Local<v8::Value> options = info.Length() > 1
                                     ? info[1]
                                     : v8::Undefined(isolate).As<v8::Value>();
  // Null and undefined both mean no options. Another primitive, such as a number or a string, is a
  // TypeError.
  if (!options->IsNullOrUndefined() && !options->IsObject()) {
    ThrowTypeError(isolate,
                   "Failed to construct 'Notification': parameter 2 is not "
                   "of type 'NotificationOptions'.");
    return;
  }
  for (std::string* field : {&record.body, &record.tag}) {
    // Without an options object the body and the tag stay empty strings, and the notification
    // shows them as such.
    if (!options->IsObject())
      break;
    const char* name = field == &record.body ? "body" : "tag";
    v8::Local<v8::Value> value;
    // Reading an option may run a page getter. An empty result means that it threw, and the return
    // leaves its exception to the caller of the constructor.
    if (!options.As<v8::Object>()->Get(context, ToV8(isolate, name))
             .ToLocal(&value)) {
      return;
    }
    // Only undefined counts as absent; null is converted like other values.
    if (!value->IsUndefined() && !ConvertToUtf8(isolate, value, field))
      return;
  }
  for (std::string* field : {&record.title, &record.body, &record.tag}) {
    if (field->size() > kMaxNotificationTextBytes)
      field->resize(kMaxNotificationTextBytes);  // may cut a character
  }
  v8::Local<v8::Object> self = info.This();
  // The on... accessors look for this mark on their receiver. Without it the page could set
  // onerror and nothing would be stored.
  MarkPageEventTarget(context, self);
  // The page sees the texts after cutting, as properties it can neither overwrite nor delete.
  const auto read_only =
      static_cast<v8::PropertyAttribute>(v8::ReadOnly | v8::DontDelete);
  const std::string* values[] = {&record.title, &record.body, &record.tag};
  for (size_t i = 0; i < std::size(kNotificationFields); ++i) {
    self->DefineOwnProperty(context, ToV8(isolate, kNotificationFields[i]),
                            ToV8(isolate, *values[i]), read_only)
        .FromMaybe(false);
  }
  DomPageRequests* requests = script_context->page_requests();
  WeakPtr<DomPageRequests> owner = requests->GetWeakPtr();
  // Holds the notification until the answer comes, even if the page keeps no reference, so that an
  // error event still has its target.
  v8::Global<v8::Object> target(isolate, self);
  ipc::Remote<FramePageRequests>* remote = RemoteOf(script_context);
  // The text went through UTF-8 cutting: keep it valid for the main
  // process.
  for (std::string* field : {&record.title, &record.body, &record.tag})
    *field = ToUtf8(isolate, ToV8(isolate, *field));
  // The error is posted, not fired here: the constructor has not returned yet, and the page can
  // only set onerror on the object once it has.
  if (!remote) {
    SingleThreadTaskRunner::GetCurrentDefault()->PostTask(
        FROM_HERE,
        BindOnce(&FireNotificationError, std::move(owner), std::move(target)));
    return;
  }
  remote->Call<frame_page_requests::ShowNotification>(
      std::move(record),
      BindOnce(
          [](WeakPtr<DomPageRequests> owner, v8::Global<v8::Object> target,
             ipc::CallResult<PageRequestReply> result) {
            // Shown notifications come with the notification service; until
            // then every show is refused.
            if (!result.ok() || !result.reply.allowed)
              FireNotificationError(std::move(owner), std::move(target));
          },
          std::move(owner), std::move(target)));
}

void NotificationClose(const v8::FunctionCallbackInfo<v8::Value>& info) {
  // Nothing is shown, so nothing closes.
}

void RequestPermission(const v8::FunctionCallbackInfo<v8::Value>& info) {
  v8::Isolate* isolate = info.GetIsolate();
  DomScriptContext* script_context =
      DomScriptContext::From(isolate->GetCurrentContext());
  if (!script_context)
    return;
  v8::Local<v8::Value> callback =
      info.Length() > 0 ? info[0] : v8::Undefined(isolate).As<v8::Value>();
  // Undefined stands for no callback; null is neither undefined nor a function and throws a
  // TypeError.
  if (!callback->IsUndefined() && !callback->IsFunction()) {
    ThrowTypeError(isolate,
                   "Failed to execute 'requestPermission' on 'Notification': "
                   "The callback provided as parameter 1 is not a function.");
    return;
  }
  v8::Local<v8::Promise::Resolver> resolver;
  if (!v8::Promise::Resolver::New(isolate->GetCurrentContext())
           .ToLocal(&resolver)) {
    return;
  }
  info.GetReturnValue().Set(resolver->GetPromise());
  DomPageRequests* requests = script_context->page_requests();
  // Carries both ways of answering, the older callback and the promise. `callback` stays empty
  // when the page gave none.
  struct Request {
    WeakPtr<DomPageRequests> owner;
    v8::Global<v8::Promise::Resolver> resolver;
    v8::Global<v8::Value> callback;
  };
  auto request = std::make_unique<Request>();
  request->owner = requests->GetWeakPtr();
  request->resolver.Reset(isolate, resolver);
  if (callback->IsFunction())
    request->callback.Reset(isolate, callback);
  // Shared by the posted refusal and by the reply. It captures nothing, so it can be bound by
  // value into either task.
  auto answer = [](std::unique_ptr<Request> request,
                   PageNotificationPermission permission) {
    DomScriptContext* script_context =
        request->owner ? request->owner->context() : nullptr;
    if (!script_context)
      return;
    v8::Isolate* isolate = script_context->isolate();
    v8::HandleScope scope(isolate);
    v8::Local<v8::Context> context = script_context->context();
    v8::Context::Scope context_scope(context);
    // The answer is the permission from now on, for Notification.permission
    // too.
    request->owner->set_notification_permission(permission);
    v8::Local<v8::Value> name = ToV8(isolate, PermissionName(permission));
    // The permission is stored by now, so a callback that reads Notification.permission finds the
    // new answer. The callback runs before the promise is resolved.
    if (!request->callback.IsEmpty()) {
      v8::TryCatch try_catch(isolate);
      v8::Local<v8::Value> argv[] = {name};
      if (request->callback.Get(isolate)
              .As<v8::Function>()
              ->Call(context, v8::Undefined(isolate), 1, argv)
              .IsEmpty()) {
        // An exception in the callback is reported like an uncaught one and does not keep the
        // promise from being resolved.
        ReportCaughtException(script_context, try_catch);
      }
    }
    // A denial is an answer like the others: the promise is fulfilled with "denied", not rejected.
    request->resolver.Get(isolate)->Resolve(context, name).FromMaybe(false);
    isolate->PerformMicrotaskCheckpoint();
  };
  ipc::Remote<FramePageRequests>* remote = RemoteOf(script_context);
  // With no main process to ask, the answer is a denial, given from a task so that it comes after
  // this call as a real one would.
  if (!remote) {
    SingleThreadTaskRunner::GetCurrentDefault()->PostTask(
        FROM_HERE, BindOnce(answer, std::move(request),
                            PageNotificationPermission::kDenied));
    return;
  }
  remote->Call<frame_page_requests::RequestNotificationPermission>(
      PageRequestEmptyRecord{},
      BindOnce(
          [](decltype(answer) answer, std::unique_ptr<Request> request,
             ipc::CallResult<PageNotificationPermissionReply> result) {
            // A failed call is read as a denial, and `answer` stores that as the page's permission
            // too.
            answer(std::move(request),
                   result.ok() ? result.reply.permission
                               : PageNotificationPermission::kDenied);
          },
          answer, std::move(request)));
}

v8::Local<v8::FunctionTemplate> MakeNotificationTemplate(v8::Isolate* isolate) {
  v8::Local<v8::FunctionTemplate> notification =
      v8::FunctionTemplate::New(isolate, &ConstructNotification);
  notification->SetClassName(ToV8(isolate, "Notification"));
  // The constructor's visible length: only the title is required.
  notification->SetLength(1);
  v8::Local<v8::ObjectTemplate> prototype = notification->PrototypeTemplate();
  AddEventTargetRows(isolate, prototype);
  // Gives onshow, onclick, onclose and onerror. The "close" method set below has a name of its own
  // and does not clash with onclose.
  for (const char* type : {"show", "click", "close", "error"})
    AddPageEventHandlerProperty(isolate, prototype, type);
  prototype->Set(ToV8(isolate, "close"),
                 v8::FunctionTemplate::New(isolate, &NotificationClose));
  // A native getter, not a fixed value: each read asks DomPageRequests, so an answer to
  // requestPermission shows at once.
  notification->SetNativeDataProperty(
      ToV8(isolate, "permission"),
      [](v8::Local<v8::Name>, const v8::PropertyCallbackInfo<v8::Value>& info) {
        DomScriptContext* context =
            DomScriptContext::From(info.GetIsolate()->GetCurrentContext());
        if (!context)
          return;
        info.GetReturnValue().Set(ToV8(
            info.GetIsolate(),
            PermissionName(
                context->page_requests()->notification_permission())));
      });
  notification->Set(ToV8(isolate, "requestPermission"),
                    v8::FunctionTemplate::New(isolate, &RequestPermission));
  notification->Set(ToV8(isolate, "maxActions"), v8::Integer::New(isolate, 0));
  return notification;
}

// ---- fullscreen ----

v8::Local<v8::Value> FullscreenTypeError(v8::Local<v8::Context> context,
                                         const char* message) {
  return v8::Exception::TypeError(ToV8(context->GetIsolate(), message));
}

// Fires `type` at `element` (bubbling, composed, so the document hears it)
// or at the document when the element left it.
void FireFullscreenEvent(DomScriptContext* script_context,
                         DomElement* element,
                         const char* type) {
  // The caller has to have a handle scope open and the context entered, since listeners run from
  // here.
  DomDocument* document = script_context->document();
  if (!document)
    return;
  scoped_refptr<DomEvent> event =
      DomEvent::Create(type, DomEventInterface::kEvent, /*bubbles=*/true,
                       /*cancelable=*/false, /*trusted=*/true);
  // A null element, one that was removed and one that moved to another document all make the
  // document the target, so listeners there hear of the change in each case.
  DomNode* target = element && element->IsConnected() &&
                            element->document() == document
                        ? static_cast<DomNode*>(element)
                        : static_cast<DomNode*>(document);
  // Required by the dispatch call; the event is not cancelable, so the result is not looked at.
  bool not_prevented = true;
  DispatchDomEvent(document, target, event.get(), &not_prevented);
}

// Refuses a request: fullscreenerror at the element, then the promise
// rejects.
void RefuseFullscreen(std::unique_ptr<PendingPromise> pending,
                      scoped_refptr<DomElement> element,
                      const char* reason) {
  // `reason` travels through tasks as a bare pointer, so callers must pass a string literal and
  // not a buffer of their own.
  DomScriptContext* script_context = pending ? pending->Enter() : nullptr;
  if (!script_context)
    return;
  {
    // These scopes end before Settle opens its own. Settle also looks up the context again, since
    // the event's listeners may have run page code in between.
    v8::HandleScope scope(script_context->isolate());
    v8::Context::Scope context_scope(script_context->context());
    FireFullscreenEvent(script_context, element.get(), "fullscreenerror");
  }
  Settle(std::move(pending), false, [reason](v8::Local<v8::Context> context) {
    return FullscreenTypeError(context, reason);
  });
}

void RequestFullscreen(Holder holder, Args* args) {
  DomElement* element = ElementOf(holder, args);
  DomPageRequests* requests = RequestsOf(args);
  if (!element || !requests)
    return;
  DomScriptContext* script_context = requests->context();
  std::unique_ptr<PendingPromise> pending = NewPromise(requests, args);
  if (!pending)
    return;
  // Keeps the element alive until the answer; the page may drop it while the main process decides.
  scoped_refptr<DomElement> kept(element);
  // The conditions are tested in order and the first failure gives the message. The promise is
  // already with the page, so each refusal goes through RefuseFullscreen in a task and does not
  // throw.
  const char* refusal = nullptr;
  DomWindowClient* client = script_context->window_client();
  ipc::Remote<FramePageRequests>* remote = RemoteOf(script_context);
  if (!element->IsConnected() ||
      element->document() != script_context->document()) {
    refusal = "Failed to execute 'requestFullscreen' on 'Element': the "
              "element is not in the window's document.";
  } else if (!client || !client->HasTransientUserActivation() || !remote) {
    // A missing client or remote is reported in the same words as a missing user gesture.
    refusal = "Failed to execute 'requestFullscreen' on 'Element': "
              "Permissions check failed (fullscreen needs a user gesture).";
  }
  if (refusal) {
    SingleThreadTaskRunner::GetCurrentDefault()->PostTask(
        FROM_HERE, BindOnce(&RefuseFullscreen, std::move(pending),
                            std::move(kept), refusal));
    return;
  }
  remote->Call<frame_page_requests::EnterFullscreen>(
      PageRequestEmptyRecord{},
      BindOnce(
          [](std::unique_ptr<PendingPromise> pending,
             scoped_refptr<DomElement> element,
             ipc::CallResult<PageRequestReply> result) {
            DomScriptContext* script_context = pending->Enter();
            if (!script_context)
              return;
            // The document may have changed while the request was under way. An element that was
            // removed meanwhile is refused even if the main process said yes.
            if (!result.ok() || !result.reply.allowed ||
                !element->IsConnected() ||
                element->document() != script_context->document()) {
              RefuseFullscreen(std::move(pending), std::move(element),
                               "Failed to execute 'requestFullscreen' on "
                               "'Element': the application refused it.");
              return;
            }
            DomPageRequests* requests = pending->owner.get();
            // Asked through the accessor, which gives null for an element that has left the
            // document, so putting that one back and requesting again fires the event.
            DomElement* previous = requests->fullscreen_element();
            // Stored before the event and before the promise is settled, so both kinds of handler
            // already see the new document.fullscreenElement.
            requests->set_fullscreen_element(element.get());
            // A second request for the element that is already fullscreen fires nothing but still
            // fulfils its promise. Going from A to B fires one event, at B.
            if (previous != element.get()) {
              v8::HandleScope scope(script_context->isolate());
              v8::Context::Scope context_scope(script_context->context());
              FireFullscreenEvent(script_context, element.get(),
                                  "fullscreenchange");
            }
            Settle(std::move(pending), true, [](v8::Local<v8::Context> c) {
              return v8::Undefined(c->GetIsolate()).As<v8::Value>();
            });
          },
          std::move(pending), std::move(kept)));
}

void ExitFullscreen(Holder holder, Args* args) {
  DomDocument* document = DocumentOf(holder, args);
  DomPageRequests* requests = RequestsOf(args);
  if (!document || !requests)
    return;
  std::unique_ptr<PendingPromise> pending = NewPromise(requests, args);
  if (!pending)
    return;
  DomScriptContext* script_context = requests->context();
  // A reference of its own, since the field is cleared below and the event fires at the element in
  // a later task.
  scoped_refptr<DomElement> element(requests->fullscreen_element());
  // Covers a document other than the window's, too, such as one that script made: it is never the
  // fullscreen one.
  if (!element || document != script_context->document()) {
    SettleSoon(std::move(pending), false, [](v8::Local<v8::Context> context) {
      return FullscreenTypeError(
          context,
          "Failed to execute 'exitFullscreen' on 'Document': the document "
          "is not fullscreen.");
    });
    return;
  }
  // Cleared at once, so fullscreenElement reads null directly after the call, while the event and
  // the promise follow in the posted task.
  requests->set_fullscreen_element(nullptr);
  // Sent without waiting for a reply. Leaving needs no permission, and the page's promise is
  // fulfilled even when there is no remote.
  if (ipc::Remote<FramePageRequests>* remote = RemoteOf(script_context))
    remote->Send<frame_page_requests::ExitFullscreen>(PageRequestEmptyRecord{});
  SingleThreadTaskRunner::GetCurrentDefault()->PostTask(
      FROM_HERE,
      BindOnce(
          [](std::unique_ptr<PendingPromise> pending,
             scoped_refptr<DomElement> element) {
            // The context may have gone between the call and this task. The event comes first and
            // the promise after it, as when entering.
            DomScriptContext* script_context = pending->Enter();
            if (!script_context)
              return;
            {
              v8::HandleScope scope(script_context->isolate());
              v8::Context::Scope context_scope(script_context->context());
              FireFullscreenEvent(script_context, element.get(),
                                  "fullscreenchange");
            }
            Settle(std::move(pending), true, [](v8::Local<v8::Context> c) {
              return v8::Undefined(c->GetIsolate()).As<v8::Value>();
            });
          },
          std::move(pending), std::move(element)));
}

void FullscreenElement(Holder holder, Args* args) {
  DomDocument* document = DocumentOf(holder, args);
  DomPageRequests* requests = RequestsOf(args);
  if (!document || !requests)
    return;
  // Other documents read null, even while the window's own document has a fullscreen element.
  DomElement* element = document == requests->context()->document()
                            ? requests->fullscreen_element()
                            : nullptr;
  ReturnNode(args, element);
}

void FullscreenEnabled(Holder holder, Args* args) {
  if (DocumentOf(holder, args))
    args->Return(true);
}

constexpr DomMemberRow kElementFullscreenRows[] = {
    {"requestFullscreen", RequestFullscreen, nullptr, nullptr},
};

constexpr DomMemberRow kDocumentFullscreenRows[] = {
    {"exitFullscreen", ExitFullscreen, nullptr, nullptr},
    {"fullscreenElement", nullptr, FullscreenElement, nullptr},
    {"fullscreenEnabled", nullptr, FullscreenEnabled, nullptr},
};

v8::Local<v8::Private> HandlerKey(v8::Isolate* isolate, const char* type) {
  // One private slot for each event type, "error" giving "vornelle.onerror". A newly assigned
  // handler therefore replaces the old one, while listeners of the same type are kept apart from
  // it.
  return PrivateKey(isolate, (std::string("vornelle.on") + type).c_str());
}

}  // namespace

// ---- page event targets ----

bool IsPageEventTarget(v8::Local<v8::Value> value) {
  if (!value->IsObject())
    return false;
  v8::Local<v8::Object> object = value.As<v8::Object>();
  v8::Isolate* isolate = object->GetIsolate();
  // Page script cannot read or write private keys, so the mark shows that native code set the
  // object up as a target. A failed lookup counts as unmarked.
  return object
      ->HasPrivate(isolate->GetCurrentContext(),
                   PrivateKey(isolate, "vornelle.pageEventTarget"))
      .FromMaybe(false);
}

void MarkPageEventTarget(v8::Local<v8::Context> context,
                         v8::Local<v8::Object> object) {
  v8::Isolate* isolate = context->GetIsolate();
  object
      ->SetPrivate(context, PrivateKey(isolate, "vornelle.pageEventTarget"),
                   v8::True(isolate))
      .FromMaybe(false);
}

void AddPageEventHandlerProperty(v8::Isolate* isolate,
                                 v8::Local<v8::ObjectTemplate> object_template,
                                 const char* type) {
  // The callbacks are plain functions without captures; the event type reaches them as the data of
  // their function template.
  v8::Local<v8::String> type_name = ToV8(isolate, type);
  auto getter = [](const v8::FunctionCallbackInfo<v8::Value>& info) {
    v8::Isolate* isolate = info.GetIsolate();
    const std::string type = ToUtf8(isolate, info.Data());
    v8::Local<v8::Value> handler;
    // A foreign receiver, an unset slot and a cleared one all read as null, with no exception.
    if (!IsPageEventTarget(info.This()) ||
        !info.This()
             ->GetPrivate(isolate->GetCurrentContext(),
                          HandlerKey(isolate, type.c_str()))
             .ToLocal(&handler) ||
        !handler->IsFunction()) {
      info.GetReturnValue().SetNull();
      return;
    }
    info.GetReturnValue().Set(handler);
  };
  auto setter = [](const v8::FunctionCallbackInfo<v8::Value>& info) {
    v8::Isolate* isolate = info.GetIsolate();
    if (!IsPageEventTarget(info.This()) || info.Length() < 1)
      return;
    const std::string type = ToUtf8(isolate, info.Data());
    v8::Local<v8::Value> handler = info[0];
    // Anything but a function is stored as null, which is how a page takes its handler away again.
    // An assignment on an unmarked object has already returned without effect.
    info.This()
        ->SetPrivate(isolate->GetCurrentContext(),
                     HandlerKey(isolate, type.c_str()),
                     handler->IsFunction()
                         ? handler
                         : v8::Null(isolate).As<v8::Value>())
        .FromMaybe(false);
  };
  object_template->SetAccessorProperty(
      ToV8(isolate, std::string("on") + type),
      v8::FunctionTemplate::New(isolate, getter, type_name),
      v8::FunctionTemplate::New(isolate, setter, type_name));
}

void FirePageEvent(DomScriptContext* script_context,
                   v8::Local<v8::Object> target,
                   DomEvent* event,
                   v8::Local<v8::Object> event_wrapper) {
  v8::Isolate* isolate = script_context->isolate();
  v8::Local<v8::Context> context = script_context->context();
  v8::Local<v8::Value> handler;
  // The on... handler runs first and the added listeners after it, whichever of them the page set
  // earlier. The caller must have entered the context.
  if (target->GetPrivate(context, HandlerKey(isolate, event->type().c_str()))
          .ToLocal(&handler) &&
      handler->IsFunction()) {
    v8::TryCatch try_catch(isolate);
    v8::Local<v8::Value> argv[] = {event_wrapper};
    // The exception is taken off and reported here, so one failing handler does not keep the
    // listeners below from running. A terminated script is not reported.
    if (handler.As<v8::Function>()->Call(context, target, 1, argv).IsEmpty() &&
        try_catch.HasCaught() && !try_catch.HasTerminated()) {
      ReportCaughtException(script_context, try_catch);
    }
  }
  script_context->bindings().RunListeners(script_context, nullptr, target,
                                          event, event_wrapper);
}

// ---- DomPageRequests ----

DomPageRequests::DomPageRequests(DomScriptContext* context)
    : context_(context) {}

DomPageRequests::~DomPageRequests() {
  // The document keeps plain pointers to its listeners, so this object has to leave the list
  // before it goes.
  if (listened_document_)
    listened_document_->RemoveMutationListener(this);
}

// static
void DomPageRequests::AddWindowMembers(v8::Isolate* isolate,
                                       v8::Local<v8::ObjectTemplate> global) {
  // Made on first read, then an ordinary (replaceable) property.
  global->SetLazyDataProperty(
      ToV8(isolate, "navigator"),
      [](v8::Local<v8::Name>, const v8::PropertyCallbackInfo<v8::Value>& info) {
        DomScriptContext* context =
            DomScriptContext::From(info.GetIsolate()->GetCurrentContext());
        // The first read of `navigator` makes the object through Navigator(), so a page that never
        // asks for it pays nothing.
        if (context)
          info.GetReturnValue().Set(context->page_requests()->Navigator());
      },
      v8::Local<v8::Value>(), v8::DontEnum);
  global->Set(ToV8(isolate, "Notification"), MakeNotificationTemplate(isolate),
              v8::DontEnum);
}

// static
void DomPageRequests::AddWorkerMembers(v8::Isolate* isolate,
                                       v8::Local<v8::ObjectTemplate> global) {
  // A worker gets navigator alone: Notification is not installed, and Navigator() picks the
  // shorter member table there.
  global->SetLazyDataProperty(
      ToV8(isolate, "navigator"),
      [](v8::Local<v8::Name>, const v8::PropertyCallbackInfo<v8::Value>& info) {
        DomScriptContext* context =
            DomScriptContext::From(info.GetIsolate()->GetCurrentContext());
        if (context)
          info.GetReturnValue().Set(context->page_requests()->Navigator());
      },
      v8::Local<v8::Value>(), v8::DontEnum);
}

void DomPageRequests::GetNavigatorInfoAsync(
    OnceCallback<void(NavigatorInfoRecord)> done) {
  // The facts are at hand; the answer still comes in a task of its own.
  SingleThreadTaskRunner::GetCurrentDefault()->PostTask(
      FROM_HERE, BindOnce(
                     [](WeakPtr<DomPageRequests> self,
                        OnceCallback<void(NavigatorInfoRecord)> done) {
                       // If this object goes before the task runs, `done` is dropped without being
                       // called; the caller must not count on an answer.
                       if (self)
                         std::move(done).Run(self->navigator_info());
                     },
                     GetWeakPtr(), std::move(done)));
}

void DomPageRequests::set_navigator_info(NavigatorInfoRecord info) {
  // Keeps the rule that the language list is never empty, so a record without languages reads as
  // "en-US" in both language members.
  if (info.languages.empty())
    info.languages.push_back("en-US");
  navigator_info_ = std::move(info);
}

// static
void DomPageRequests::AddFullscreenRows(
    v8::Isolate* isolate,
    v8::Local<v8::FunctionTemplate> element,
    v8::Local<v8::FunctionTemplate> document) {
  // The members go on the prototypes, where all elements and documents share them. This has to
  // happen before the templates are first made into functions, since V8 does not take changes
  // after that.
  ApplyMemberRows(isolate, element->PrototypeTemplate(), "Element",
                  kElementFullscreenRows);
  ApplyMemberRows(isolate, document->PrototypeTemplate(), "Document",
                  kDocumentFullscreenRows);
}

const NavigatorInfoRecord& DomPageRequests::navigator_info() {
  // Read once and then kept, so the answers stay the same for the page's lifetime unless
  // set_navigator_info replaces them.
  if (navigator_info_)
    return *navigator_info_;
  // What the main process sent with the frame or the document's commit: no
  // call to it, so a main process that stopped answering cannot hold the
  // page. A worker's facts were set from its parent before its script ran.
  DomWindowClient* client = context_ ? context_->window_client() : nullptr;
  // A missing client or missing facts give a default record. It passes through set_navigator_info
  // like a real one, so the language list still gets its entry.
  const NavigatorInfoRecord* facts =
      client ? client->GetNavigatorInfo() : nullptr;
  set_navigator_info(facts ? *facts : NavigatorInfoRecord());
  return *navigator_info_;
}

PageNotificationPermission DomPageRequests::notification_permission() {
  // The frame's facts until a requestPermission answer: never a call to the
  // main process, which may be busy or gone.
  if (!notification_permission_)
    notification_permission_ = navigator_info().notification_permission;
  return *notification_permission_;
}

void DomPageRequests::set_notification_permission(
    PageNotificationPermission permission) {
  // From now on this value wins over the one in the navigator facts, which notification_permission
  // copies only while nothing is stored.
  notification_permission_ = permission;
}

DomElement* DomPageRequests::fullscreen_element() {
  // The field is left alone even when the answer is null: LeaveRemovedFullscreenElement still
  // needs it to know that there is a state to end.
  DomElement* element = fullscreen_element_.get();
  // An element that left the document is no longer shown (the task its
  // removal posted ends fullscreen).
  if (element &&
      (!element->IsConnected() || element->document() != context_->document()))
    return nullptr;
  return element;
}

void DomPageRequests::set_fullscreen_element(DomElement* element) {
  fullscreen_element_ = element;
  // The document is listened to only while an element is fullscreen; null ends the listening.
  DomDocument* document = element ? context_->document() : nullptr;
  // Going from one element to another in the same document keeps the registration, so this object
  // is never in the list twice.
  if (listened_document_.get() == document)
    return;
  if (listened_document_)
    listened_document_->RemoveMutationListener(this);
  listened_document_ = document;
  if (document)
    document->AddMutationListener(this);
}

void DomPageRequests::ElementConnectionChanged(DomElement* element,
                                               bool connected) {
  // Compared with the field and not with fullscreen_element(), which already gives null here
  // because the node's connected flag was cleared first. Removing an ancestor is noticed too,
  // since the notice goes out for each element of a removed subtree.
  if (connected || element != fullscreen_element_.get())
    return;
  // No script runs from a mutation notification: the event comes later.
  SingleThreadTaskRunner::GetCurrentDefault()->PostTask(
      FROM_HERE,
      BindOnce(
          [](WeakPtr<DomPageRequests> requests) {
            if (requests)
              requests->LeaveRemovedFullscreenElement();
          },
          GetWeakPtr()));
}

void DomPageRequests::LeaveRemovedFullscreenElement() {
  DomElement* element = fullscreen_element_.get();
  // The state is looked at again, as the task may come late: an element moved within the document
  // was removed and inserted before it ran, and stays fullscreen.
  if (!element || (element->IsConnected() &&
                   element->document() == context_->document())) {
    return;  // back in the document meanwhile, or already left
  }
  // Cleared before the event, so handlers read null. This also takes the object off the document's
  // listeners, which is not allowed during the notification itself.
  set_fullscreen_element(nullptr);
  if (ipc::Remote<FramePageRequests>* remote = RemoteOf(context_))
    remote->Send<frame_page_requests::ExitFullscreen>(PageRequestEmptyRecord{});
  v8::Isolate* isolate = context_->isolate();
  v8::HandleScope scope(isolate);
  v8::Context::Scope context_scope(context_->context());
  // Fired without an element, so the event goes to the document; the removed element is no longer
  // a place where the page's listeners would hear it.
  FireFullscreenEvent(context_, nullptr, "fullscreenchange");
  isolate->PerformMicrotaskCheckpoint();
}

void DomPageRequests::LeaveFullscreenFromBrowser() {
  // Holds the element over the clearing of the field, as the event still has to be fired at it.
  scoped_refptr<DomElement> element(fullscreen_element_);
  // Nothing happens when the page has already left, so leaving from both sides gives a single
  // event.
  if (!element)
    return;
  // No ExitFullscreen is sent, unlike on the paths that start in the page: here the main process
  // is the one that tells.
  set_fullscreen_element(nullptr);
  v8::Isolate* isolate = context_->isolate();
  v8::HandleScope scope(isolate);
  v8::Context::Scope context_scope(context_->context());
  FireFullscreenEvent(context_, element.get(), "fullscreenchange");
  isolate->PerformMicrotaskCheckpoint();
}

v8::Local<v8::Object> DomPageRequests::Navigator() {
  v8::Isolate* isolate = context_->isolate();
  // The same object each time. RequestsFor compares receivers with it, so a second object would
  // have its members refused.
  if (!navigator_.IsEmpty())
    return navigator_.Get(isolate);
  v8::Local<v8::Context> context = context_->context();
  v8::Local<v8::FunctionTemplate> type =
      v8::FunctionTemplate::New(isolate, &IllegalConstructor);
  const char* name = context_->is_worker() ? "WorkerNavigator" : "Navigator";
  type->SetClassName(ToV8(isolate, name));
  if (context_->is_worker()) {
    ApplyMemberRows(isolate, type->PrototypeTemplate(), name,
                    kWorkerNavigatorRows);
  } else {
    ApplyMemberRows(isolate, type->PrototypeTemplate(), name, kNavigatorRows);
  }
  v8::Local<v8::Function> constructor;
  v8::Local<v8::Object> navigator;
  if (!type->GetFunction(context).ToLocal(&constructor) ||
      !type->InstanceTemplate()->NewInstance(context).ToLocal(&navigator)) {
    // Reached when V8 could not make the interface. The empty object is not kept, so a later call
    // tries again.
    return v8::Object::New(isolate);
  }
  // Puts the interface on the global under its own name, so `navigator instanceof Navigator`
  // works. It is hidden from enumeration, and calling it throws.
  context->Global()
      ->DefineOwnProperty(context, ToV8(isolate, name), constructor,
                          v8::DontEnum)
      .FromMaybe(false);
  navigator_.Reset(isolate, navigator);
  return navigator;
}

// The one object of a navigator member's interface (not constructible),
// made on first read and kept in `slot`.
v8::Local<v8::Object> DomPageRequests::MemberObject(
    v8::Global<v8::Object>* slot,
    const char* class_name,
    const DomMemberRow* rows,
    size_t count) {
  v8::Isolate* isolate = context_->isolate();
  // `slot` belongs to this object and is filled once; RequestsFor relies on getting the same
  // object back to know its receiver.
  if (!slot->IsEmpty())
    return slot->Get(isolate);
  v8::Local<v8::Context> context = context_->context();
  v8::Local<v8::FunctionTemplate> type =
      v8::FunctionTemplate::New(isolate, &IllegalConstructor);
  type->SetClassName(ToV8(isolate, class_name));
  ApplyMemberRows(isolate, type->PrototypeTemplate(), class_name, rows,
                  count);
  v8::Local<v8::Object> object;
  // As in Navigator(), a failure gives an unkept empty object, and the slot stays free for another
  // try.
  if (!type->InstanceTemplate()->NewInstance(context).ToLocal(&object))
    return v8::Object::New(isolate);
  slot->Reset(isolate, object);
  return object;
}

v8::Local<v8::Object> DomPageRequests::Clipboard() {
  return MemberObject(&clipboard_, "Clipboard", kClipboardRows,
                      std::size(kClipboardRows));
}

}  // namespace engine

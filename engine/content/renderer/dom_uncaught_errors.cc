// Uncaught errors and unhandled rejections of a window context: the error
// event at its window, then the console.
#include "engine/content/renderer/dom_uncaught_errors.h"

#include <string>
#include <utility>
#include <vector>

#include "engine/base/bind.h"
#include "engine/base/location.h"
#include "engine/base/single_thread_task_runner.h"
#include "engine/content/renderer/dom_binding_helpers.h"
#include "engine/content/renderer/dom_event.h"
#include "engine/content/renderer/dom_script_context.h"
#include "engine/content/renderer/dom_window_client.h"

namespace engine {
namespace {

// Turns script failures into window events and, unless a listener prevents it, into messages for
// the window client. Thrown exceptions go straight through Report. Rejected promises arrive by the
// isolate's callback, wait in pending_ for a posted flush, and then move to reported_, where a
// handler added later can still find them. Dispatching an event runs page script that can destroy
// the object, so a weak pointer is checked before members are used again. The last part gives
// error events their script accessors and fills their fields from an init dictionary.
void SendToConsole(DomScriptContext* context,
                   std::string text,
                   int line,
                   std::string source) {
  if (DomWindowClient* client = context->window_client()) {
    client->AddConsoleMessage(ConsoleMessageLevel::kError, std::move(text),
                              line, std::move(source));
  }
}

// "Name: message" of an error object, else its string form; never runs
// more script than a toString would.
std::string DescribeRejection(v8::Isolate* isolate,
                              v8::Local<v8::Context> context,
                              v8::Local<v8::Value> value) {
  // Swallows whatever a name or message getter or a toString throws, so describing one error does
  // not raise another.
  v8::TryCatch nested(isolate);
  // Only genuine error objects take this path, for example giving "TypeError: x is null". A plain
  // object that merely has those two properties falls through to its string form.
  if (value->IsNativeError()) {
    v8::Local<v8::Object> error = value.As<v8::Object>();
    v8::Local<v8::Value> name;
    v8::Local<v8::Value> message;
    if (error->Get(context, v8::String::NewFromUtf8Literal(isolate, "name"))
            .ToLocal(&name) &&
        error->Get(context, v8::String::NewFromUtf8Literal(isolate, "message"))
            .ToLocal(&message)) {
      return ToUtf8(isolate, name) + ": " + ToUtf8(isolate, message);
    }
  }
  v8::Local<v8::String> text;
  // Converting a symbol to a string throws, so symbols are tested first. The other fallback covers
  // a toString that throws.
  if (value->IsSymbol() || !value->ToString(context).ToLocal(&text))
    return value->IsSymbol() ? "Symbol()" : "[object]";
  return ToUtf8(isolate, text);
}

// V8 calls this for promises of the whole isolate. The promise's creation context, not the one
// running now, decides which window is told; promises without a DomScriptContext are ignored.
void OnPromiseReject(v8::PromiseRejectMessage message) {
  v8::Local<v8::Promise> promise = message.GetPromise();
  v8::Isolate* isolate = promise->GetIsolate();
  v8::HandleScope scope(isolate);
  v8::Local<v8::Context> creation;
  if (!promise->GetCreationContext().ToLocal(&creation))
    return;
  DomScriptContext* context = DomScriptContext::From(creation);
  if (!context)
    return;
  switch (message.GetEvent()) {
    case v8::kPromiseRejectWithNoHandler:
      context->uncaught_errors()->AddUnhandledRejection(promise,
                                                        message.GetValue());
      break;
    // Comes when a handler is attached to a promise that was already rejected, so the rejection
    // may be still pending or already told to the page.
    case v8::kPromiseHandlerAddedAfterReject:
      context->uncaught_errors()->RemoveUnhandledRejection(promise);
      break;
    default:
      break;
  }
}

}  // namespace

// Both handles are strong while the rejection waits for its event and weak once it sits in
// reported_, so remembering a told rejection does not keep its promise alive.
struct DomUncaughtErrors::Rejection {
  v8::Global<v8::Promise> promise;
  v8::Global<v8::Value> value;
};

DomUncaughtErrors::DomUncaughtErrors(DomScriptContext* context)
    : context_(context) {}

DomUncaughtErrors::~DomUncaughtErrors() = default;

void DomUncaughtErrors::Report(v8::Local<v8::Value> exception,
                               v8::Local<v8::Message> message) {
  v8::Isolate* isolate = context_->isolate();
  v8::HandleScope scope(isolate);
  v8::Local<v8::Context> context = context_->context();
  v8::Context::Scope context_scope(context);
  // Callers may have no message; one is then made from the exception so that text and position can
  // be read in the same way.
  if (message.IsEmpty())
    message = v8::Exception::CreateMessage(isolate, exception);
  std::string text = ToUtf8(isolate, message->Get());
  std::string source = ToUtf8(isolate, message->GetScriptResourceName());
  const int line = message->GetLineNumber(context).FromMaybe(0);
  // V8 counts columns from 0 and the event from 1, so start column 4 becomes 5. An unknown column
  // comes out as 1, whereas an unknown line stays 0.
  const int column = message->GetStartColumn(context).FromMaybe(0) + 1;
  context_->NoteReportedError(exception);
  // Set only while the dispatch below runs, so a true value means this call is nested inside it.
  // Going to the console directly stops a throwing handler from calling itself without end.
  if (dispatching_) {
    // The error handler itself threw: no second event for it.
    SendToConsole(context_, std::move(text), line, std::move(source));
    return;
  }
  scoped_refptr<DomEvent> event =
      DomEvent::Create("error", DomEventInterface::kErrorEvent,
                       /*bubbles=*/false, /*cancelable=*/true,
                       /*trusted=*/true);
  DomErrorFields& fields = event->error_fields();
  // Copied, not moved, because text and source are needed again for the client after the dispatch.
  fields.message = text;
  fields.filename = source;
  fields.lineno = line;
  fields.colno = column;
  event->SetDetail(context_, isolate, exception);
  bool not_prevented = true;
  // Taken before the dispatch, since a handler may tear down the context and this object with it.
  // After that not even dispatching_ may be written.
  WeakPtr<DomUncaughtErrors> alive = weak_factory_.GetWeakPtr();
  dispatching_ = true;
  DispatchDomEventAtWindow(context_, event.get(), &not_prevented);
  if (!alive)
    return;
  dispatching_ = false;
  if (!not_prevented)
    return;
  if (DomWindowClient* client = context_->window_client())
    client->ReportUncaughtError(std::move(text), line, column, std::move(source));
}

void DomUncaughtErrors::AddUnhandledRejection(v8::Local<v8::Promise> promise,
                                              v8::Local<v8::Value> value) {
  v8::Isolate* isolate = context_->isolate();
  auto rejection = std::make_unique<Rejection>();
  // Strong handles keep the promise and its value from being collected before the flush reads
  // them.
  rejection->promise.Reset(isolate, promise);
  rejection->value.Reset(isolate, value);
  pending_.push_back(std::move(rejection));
  // One flush serves all rejections gathered until it runs: three in one task make three entries
  // and one posted task. Without a task runner the entry just waits, and the flag stays false so
  // that a later rejection can still post.
  if (flush_posted_ || !SingleThreadTaskRunner::HasCurrentDefault())
    return;
  flush_posted_ = true;
  // After the task that rejected it and its microtasks: a handler added by
  // then means the rejection was handled.
  SingleThreadTaskRunner::GetCurrentDefault()->PostTask(
      FROM_HERE, BindOnce(&DomUncaughtErrors::FlushUnhandledRejections,
                          weak_factory_.GetWeakPtr()));
}

// What happens depends on how far the rejection has come: a pending one is forgotten, while one
// already told gets a rejectionhandled event. A promise in neither list is ignored.
void DomUncaughtErrors::RemoveUnhandledRejection(
    v8::Local<v8::Promise> promise) {
  v8::Isolate* isolate = context_->isolate();
  for (auto it = pending_.begin(); it != pending_.end(); ++it) {
    if ((*it)->promise.Get(isolate) == promise) {
      // The page has heard nothing of this rejection yet, so there is nothing to take back.
      pending_.erase(it);
      return;
    }
  }
  // The search also clears out entries whose promise has been collected, which is why the iterator
  // advances only in the branch that keeps its entry.
  for (auto it = reported_.begin(); it != reported_.end();) {
    if ((*it)->promise.IsEmpty()) {
      it = reported_.erase(it);  // collected
      continue;
    }
    if ((*it)->promise.Get(isolate) != promise) {
      ++it;
      continue;
    }
    // Told from a task of its own, as the page expects.
    std::unique_ptr<Rejection> handled = std::move(*it);
    // The entry was moved out first, because erasing destroys what is left in the slot.
    reported_.erase(it);
    // Makes the handles strong again; otherwise the garbage collector could empty them before the
    // posted task reads them.
    handled->promise.ClearWeak();
    handled->value.ClearWeak();
    if (SingleThreadTaskRunner::HasCurrentDefault()) {
      SingleThreadTaskRunner::GetCurrentDefault()->PostTask(
          FROM_HERE, BindOnce(&DomUncaughtErrors::FireRejectionHandled,
                              weak_factory_.GetWeakPtr(), std::move(handled)));
    }
    return;
  }
}

// The task holds the rejection by unique_ptr and this object by weak pointer, so if the object
// goes first the event is not sent.
void DomUncaughtErrors::FireRejectionHandled(
    std::unique_ptr<Rejection> rejection) {
  v8::Isolate* isolate = context_->isolate();
  v8::HandleScope scope(isolate);
  v8::Local<v8::Context> context = context_->context();
  v8::Context::Scope context_scope(context);
  scoped_refptr<DomEvent> event = MakePromiseRejectionEvent(
      context_, "rejectionhandled", rejection->promise.Get(isolate),
      rejection->value.Get(isolate));
  // The dispatch needs somewhere to put its answer, but nothing here depends on it: this event has
  // no default action to prevent.
  bool not_prevented = true;
  DispatchDomEventAtWindow(context_, event.get(), &not_prevented);
}

void DomUncaughtErrors::FlushUnhandledRejections() {
  // Cleared before any script runs, so a rejection caused by a listener posts a flush of its own.
  flush_posted_ = false;
  v8::Isolate* isolate = context_->isolate();
  v8::HandleScope scope(isolate);
  v8::Local<v8::Context> context = context_->context();
  v8::Context::Scope context_scope(context);
  std::vector<std::unique_ptr<Rejection>> pending;
  // Listeners may add rejections while the loop runs. They land in the emptied pending_ and cannot
  // disturb the iteration.
  pending.swap(pending_);
  WeakPtr<DomUncaughtErrors> alive = weak_factory_.GetWeakPtr();
  for (std::unique_ptr<Rejection>& rejection : pending) {
    // These local handles keep the promise and value alive to the end of the round, even after the
    // stored ones turn weak.
    v8::Local<v8::Promise> promise = rejection->promise.Get(isolate);
    v8::Local<v8::Value> value = rejection->value.Get(isolate);
    // A listener may still handle it (and preventDefault keeps the console
    // line away).
    scoped_refptr<DomEvent> event = MakePromiseRejectionEvent(
        context_, "unhandledrejection", promise, value);
    bool not_prevented = true;
    DispatchDomEventAtWindow(context_, event.get(), &not_prevented);
    if (!alive)
      return;
    // Runs the microtasks the listeners queued before the next rejection is looked at. They are
    // page script as well, hence the second check of the weak pointer.
    isolate->PerformMicrotaskCheckpoint();
    if (!alive)
      return;
    // Handled from a listener (then() on the promise) also counts as told.
    rejection->promise.SetWeak();
    rejection->value.SetWeak();
    // Until here the entry was in neither list, so a then() from the listener finds nothing to
    // remove and no rejectionhandled event follows. Storing it before the check below means that a
    // rejection whose console line was prevented can still be reported as handled later.
    reported_.push_back(std::move(rejection));
    if (!not_prevented)
      continue;
    v8::Local<v8::Message> message =
        v8::Exception::CreateMessage(isolate, value);
    SendToConsole(
        context_,
        "Uncaught (in promise) " + DescribeRejection(isolate, context, value),
        message->GetLineNumber(context).FromMaybe(0),
        ToUtf8(isolate, message->GetScriptResourceName()));
  }
}

void ReportUncaughtException(DomScriptContext* context,
                             v8::Local<v8::Value> exception,
                             v8::Local<v8::Message> message) {
  context->uncaught_errors()->Report(exception, message);
}

void ReportCaughtException(DomScriptContext* context,
                           const v8::TryCatch& try_catch) {
  // With nothing caught there is no exception to pass on, and a terminated script has not thrown
  // an error the page should hear about.
  if (!try_catch.HasCaught() || try_catch.HasTerminated())
    return;
  ReportUncaughtException(context, try_catch.Exception(), try_catch.Message());
}

// The callback belongs to the isolate, so one call covers all its contexts, and OnPromiseReject
// sorts the promises by window.
void TrackUnhandledPromiseRejections(v8::Isolate* isolate) {
  isolate->SetPromiseRejectCallback(&OnPromiseReject);
}

// ---- ErrorEvent's members ----
namespace {

// One function behind all five accessors; the integer bound to each as data selects the field.
// Script can call a getter on any receiver, so anything but an error event gets a TypeError.
void ErrorEventMember(const v8::FunctionCallbackInfo<v8::Value>& info) {
  v8::Isolate* isolate = info.GetIsolate();
  DomEvent* event = DomScriptContext::UnwrapEvent(info.This());
  if (!event || event->interface_kind() != DomEventInterface::kErrorEvent) {
    isolate->ThrowException(v8::Exception::TypeError(
        v8::String::NewFromUtf8Literal(isolate, "Illegal invocation")));
    return;
  }
  const DomErrorFields& fields = event->error_fields();
  switch (info.Data().As<v8::Int32>()->Value()) {
    case 0:
      info.GetReturnValue().Set(
          v8::String::NewFromUtf8(isolate, fields.message.c_str())
              .FromMaybe(v8::String::Empty(isolate)));
      return;
    case 1:
      info.GetReturnValue().Set(
          v8::String::NewFromUtf8(isolate, fields.filename.c_str())
              .FromMaybe(v8::String::Empty(isolate)));
      return;
    case 2:
      info.GetReturnValue().Set(fields.lineno);
      return;
    case 3:
      info.GetReturnValue().Set(fields.colno);
      return;
    // Index 4, the error itself. It is fetched for the context that is running the getter, which
    // need not be the one the event was made in.
    default: {
      DomScriptContext* reader =
          DomScriptContext::From(isolate->GetCurrentContext());
      v8::Local<v8::Value> error = event->GetDetail(reader, isolate);
      // An event made without an error has undefined, not null.
      if (error->IsNull())
        info.GetReturnValue().SetUndefined();
      else
        info.GetReturnValue().Set(error);
    }
  }
}

}  // namespace

void AddErrorEventMembers(v8::Isolate* isolate,
                          v8::Local<v8::FunctionTemplate> error_event) {
  // The order is a contract with the switch in ErrorEventMember: lineno is entry 2 and so case 2.
  // A new name needs its own case there and a higher loop bound below.
  const char* const kNames[] = {"message", "filename", "lineno", "colno",
                                "error"};
  v8::Local<v8::ObjectTemplate> prototype = error_event->PrototypeTemplate();
  for (int i = 0; i < 5; ++i) {
    // Only a getter is given, so script cannot assign these properties. They sit on the prototype,
    // shared by the instances.
    prototype->SetAccessorProperty(
        v8::String::NewFromUtf8(isolate, kNames[i]).ToLocalChecked(),
        v8::FunctionTemplate::New(isolate, &ErrorEventMember,
                                  v8::Integer::New(isolate, i)));
  }
}

// Anything but an object leaves the fields as they were when the event was created.
void InitErrorEventFields(DomScriptContext* context,
                          DomEvent* event,
                          v8::Local<v8::Value> init) {
  if (!init->IsObject())
    return;
  v8::Isolate* isolate = context->isolate();
  v8::Local<v8::Context> v8_context = isolate->GetCurrentContext();
  v8::Local<v8::Object> dictionary = init.As<v8::Object>();
  // A read that fails yields undefined, so such a member is treated like a missing one.
  auto field = [&](const char* name) {
    v8::Local<v8::Value> value;
    if (!dictionary
             ->Get(v8_context,
                   v8::String::NewFromUtf8(isolate, name).ToLocalChecked())
             .ToLocal(&value)) {
      return v8::Undefined(isolate).As<v8::Value>();
    }
    return value;
  };
  DomErrorFields& fields = event->error_fields();
  v8::Local<v8::Value> message = field("message");
  // A missing message keeps the field's default; without this test it would become the text
  // "undefined".
  if (!message->IsUndefined())
    fields.message = ToUtf8(isolate, message);
  v8::Local<v8::Value> filename = field("filename");
  if (!filename->IsUndefined())
    fields.filename = ToUtf8(isolate, filename);
  // No such test is needed for the numbers, as undefined converts to 0; a fraction such as 12.7
  // becomes 12.
  fields.lineno = field("lineno")->Uint32Value(v8_context).FromMaybe(0);
  fields.colno = field("colno")->Uint32Value(v8_context).FromMaybe(0);
  v8::Local<v8::Value> error = field("error");
  if (!error->IsUndefined())
    event->SetDetail(context, isolate, error);
}

}  // namespace engine

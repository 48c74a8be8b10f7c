// A dedicated worker's global scope: its context, its own members and what
// it asks of the window side.
#include "engine/content/renderer/dom_worker_global.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/content/common/canonical_url.h"
#include "engine/content/common/url_origin.h"
#include "engine/content/renderer/dom_binding_helpers.h"
#include "engine/content/renderer/dom_data.h"
#include "engine/content/renderer/dom_document.h"
#include "engine/content/renderer/dom_event.h"
#include "engine/content/renderer/dom_message_event.h"
#include "engine/content/renderer/dom_page_requests.h"
#include "engine/content/renderer/dom_script_context.h"
#include "engine/content/renderer/dom_uncaught_errors.h"
#include "engine/content/renderer/dom_worker_import.h"
#include "engine/content/renderer/script_runner.h"

namespace engine {
namespace {

// Builds a worker's JavaScript global and carries traffic between the script in it and its
// DedicatedWorkerThread. The constructor makes the context, the module runner and the global's own
// functions; Start() then runs the classic source or begins the module graph, and the thread is
// told how that went. Later messages come in through DeliverMessage and go out through the
// postMessage callback, which finds its scope again through a v8::External. Console lines,
// uncaught errors and module graph failures leave through thread_, while fetches, importScripts
// and module loads share the one loader_ channel.
void DefineReadOnly(v8::Local<v8::Context> context,
                    v8::Local<v8::Object> object,
                    const char* name,
                    v8::Local<v8::Value> value) {
  object
      ->DefineOwnProperty(
          context, ToV8(context->GetIsolate(), name), value,
          static_cast<v8::PropertyAttribute>(v8::ReadOnly | v8::DontDelete))
      .FromMaybe(false);
}

// self.location: the worker script's URL in parts, read-only.
v8::Local<v8::Object> MakeWorkerLocation(v8::Local<v8::Context> context,
                                         const std::string& href) {
  v8::Isolate* isolate = context->GetIsolate();
  v8::Local<v8::FunctionTemplate> type = v8::FunctionTemplate::New(
      isolate, [](const v8::FunctionCallbackInfo<v8::Value>& info) {
        ThrowTypeError(info.GetIsolate(), "Illegal constructor");
      });
  type->SetClassName(ToV8(isolate, "WorkerLocation"));
  type->PrototypeTemplate()->Set(
      ToV8(isolate, "toString"),
      v8::FunctionTemplate::New(
          isolate, [](const v8::FunctionCallbackInfo<v8::Value>& info) {
            v8::Local<v8::Value> href;
            // Reads href from the receiver, so toString called on another object gives that
            // object's href. When the lookup throws, no return value is set and the exception goes
            // on to the caller.
            if (info.This()
                    ->Get(info.GetIsolate()->GetCurrentContext(),
                          ToV8(info.GetIsolate(), "href"))
                    .ToLocal(&href)) {
              info.GetReturnValue().Set(href);
            }
          }));
  // The constructor throws for script; the instance comes from the
  // template.
  v8::Local<v8::Function> constructor;
  v8::Local<v8::Object> location;
  if (!type->GetFunction(context).ToLocal(&constructor) ||
      !type->InstanceTemplate()->NewInstance(context).ToLocal(&location)) {
    // An empty plain object stands in, so InstallMembers still has a valid handle to define as
    // location.
    return v8::Object::New(isolate);
  }
  const CanonicalUrl url(href);
  const std::string scheme(url.scheme());
  const std::string host(url.host());
  const std::string port(url.port());
  const std::string query(url.query());
  const std::string ref(url.ref());
  // Host "h" with port "8443" gives "h:8443"; without a port it is the bare host, with no trailing
  // colon.
  const std::string host_port = port.empty() ? host : host + ":" + port;
  // Separators are added only to parts that have text: query "v=2" becomes search "?v=2", while an
  // empty query stays "" and not a lone "?". An href that does not parse is kept as it was given.
  const std::pair<const char*, std::string> kParts[] = {
      {"href", url.is_valid() ? url.spec() : href},
      {"origin", UrlOrigin::Create(url).Serialize()},
      {"protocol", scheme.empty() ? std::string() : scheme + ":"},
      {"host", host_port},
      {"hostname", host},
      {"port", port},
      {"pathname", std::string(url.path())},
      {"search", query.empty() ? std::string() : "?" + query},
      {"hash", ref.empty() ? std::string() : "#" + ref},
  };
  for (const auto& [name, value] : kParts)
    DefineReadOnly(context, location, name, ToV8(isolate, value));
  // The location object comes from this constructor's template, so `location instanceof
  // WorkerLocation` holds in the worker. The property is not enumerable, but script may replace
  // it, unlike location itself.
  context->Global()
      ->DefineOwnProperty(context, ToV8(isolate, "WorkerLocation"),
                          constructor, v8::DontEnum)
      .FromMaybe(false);
  return location;
}

// importScripts' failures: a NetworkError DOMException of the worker's
// context.
void ThrowImportFailure(v8::Isolate* isolate, const std::string& failure) {
  const std::string message = "Failed to execute 'importScripts': " + failure;
  v8::Local<v8::Object> exception;
  if (NewDomException(isolate->GetCurrentContext(), "NetworkError", message)
          .ToLocal(&exception)) {
    isolate->ThrowException(exception);
    return;
  }
  // Reached only when no DOMException could be made. A plain error of the same name takes its
  // place, except while the isolate is terminating, when nothing more is thrown.
  if (!isolate->IsExecutionTerminating())
    ThrowNamedError(isolate, "NetworkError", 19, message);
}

}  // namespace

// Members are initialized in the order the class declares them, not the order written here.
// document_ is made from url_, so url_ must stay declared before it.
WorkerGlobalScope::WorkerGlobalScope(DedicatedWorkerThread* thread,
                                     v8::Isolate* isolate,
                                     WorkerStartParams params)
    : thread_(thread),
      isolate_(isolate),
      url_(std::move(params.url)),
      source_(std::move(params.source)),
      module_(params.module),
      name_(std::move(params.name)),
      origin_(std::move(params.origin)),
      document_url_(params.document_url),
      web_security_enabled_(params.web_security_enabled),
      document_(DomDocument::Create(url_)) {
  // Without a valid endpoint loader_ stays unbound: GetFetchEnvironment then gives a null loader
  // and importScripts fails with a NetworkError, but the worker still runs.
  if (params.loader.is_valid()) {
    loader_.Bind(std::move(params.loader));
    thread_->set_loader_endpoint(loader_.internal_client()->core());
  }
  v8::HandleScope scope(isolate_);
  context_ = DomScriptContext::CreateForWorker(isolate_, document_);
  // Set before any script can run, since console messages, uncaught errors and the fetch
  // environment reach this object as the context's client.
  context_->set_window_client(this);
  context_->page_requests()->set_navigator_info(std::move(params.navigator));
  modules_ = std::make_unique<ScriptRunner>(isolate_, this, context_.get(),
                                            url_, origin_, &loader_);
  modules_->set_worker_scripts();
  modules_->set_web_security_enabled(web_security_enabled_);
  InstallMembers();
}

WorkerGlobalScope::~WorkerGlobalScope() {
  // The members are released by hand so that it happens inside this handle scope. modules_ was
  // given raw pointers to the context and to loader_, so it goes first; the loader goes last
  // because GetFetchEnvironment hands out its address to the context's side.
  v8::HandleScope scope(isolate_);
  modules_.reset();
  context_.reset();
  loader_.reset();
}

void WorkerGlobalScope::InstallMembers() {
  v8::Local<v8::Context> context = context_->context();
  v8::Context::Scope context_scope(context);
  v8::Local<v8::Object> global = context->Global();
  // The functions carry a raw pointer to this object, which From() casts back, so the object must
  // live as long as script can call them.
  v8::Local<v8::External> self = v8::External::New(isolate_, this);
  const std::pair<const char*, v8::FunctionCallback> kMethods[] = {
      {"postMessage", &WorkerGlobalScope::PostMessageCallback},
      {"close", &WorkerGlobalScope::CloseCallback},
      {"importScripts", &WorkerGlobalScope::ImportScriptsCallback},
  };
  for (const auto& [name, callback] : kMethods) {
    v8::Local<v8::Function> function;
    if (v8::Function::New(context, callback, self).ToLocal(&function)) {
      function->SetName(ToV8(isolate_, name));
      // DontEnum alone leaves these functions writable and deletable by script; name and location
      // below are neither.
      global->DefineOwnProperty(context, ToV8(isolate_, name), function,
                                v8::DontEnum)
          .FromMaybe(false);
    }
  }
  DefineReadOnly(context, global, "name", ToV8(isolate_, name_));
  DefineReadOnly(context, global, "location",
                 MakeWorkerLocation(context, url_));
  InstallMessageEventInterface(context);
}

void WorkerGlobalScope::Start() {
  if (module_) {
    // The outcome comes back later through FireScriptEvent, which calls ScriptRan or reports the
    // failure, so ScriptRan is not called here.
    modules_->RunWorkerModule(url_);
    return;
  }
  // Taking the text out of the member frees it when Start returns, instead of holding it for the
  // worker's whole life. It also means that a classic worker can be started only once.
  std::string source = std::move(source_);
  RunClassicScript(source, url_);
  // Also reached after a script that threw or did not compile; RunClassicScript has dealt with the
  // error by then.
  thread_->ScriptRan();
}

void WorkerGlobalScope::RunClassicScript(const std::string& source,
                                         const std::string& url) {
  v8::HandleScope scope(isolate_);
  v8::Local<v8::Context> context = context_->context();
  v8::Context::Scope context_scope(context);
  v8::TryCatch try_catch(isolate_);
  v8::Local<v8::String> text;
  v8::Local<v8::Script> script;
  v8::ScriptOrigin origin(isolate_, ToV8(isolate_, url));
  if (!v8::String::NewFromUtf8(isolate_, source.data(),
                               v8::NewStringType::kNormal,
                               static_cast<int>(source.size()))
           .ToLocal(&text)) {
    // NewFromUtf8 returns an empty handle without throwing when the text is over V8's length
    // limit. try_catch has nothing to report then, so the error is sent directly, with 0 for line
    // and column.
    thread_->SendError("The worker's script is too long.", url, 0, 0);
    return;
  }
  if (!v8::Script::Compile(context, text, &origin).ToLocal(&script) ||
      script->Run(context).IsEmpty()) {
    ReportCaughtException(context_.get(), try_catch);
  }
  // Promise jobs the script queued run now, even if it threw. After a termination no more script
  // may run, so the checkpoint is skipped.
  if (!try_catch.HasTerminated())
    isolate_->PerformMicrotaskCheckpoint();
}

void WorkerGlobalScope::DeliverMessage(WorkerMessage message) {
  v8::HandleScope scope(isolate_);
  v8::Local<v8::Context> context = context_->context();
  v8::Context::Scope context_scope(context);
  std::vector<v8::Local<v8::Object>> ports;
  v8::Local<v8::Value> data;
  bool readable = false;
  {
    // Swallows what a failed read throws, since that failure is told to script as a messageerror
    // event with null data. The block ends before the dispatch so that this TryCatch does not also
    // hide errors from handlers.
    v8::TryCatch quiet(isolate_);
    readable = DeserializeWorkerMessage(context, std::move(message), &ports)
                   .ToLocal(&data);
  }
  scoped_refptr<DomEvent> event =
      DomEvent::Create(readable ? "message" : "messageerror",
                       DomEventInterface::kEvent, /*bubbles=*/false,
                       /*cancelable=*/false, /*trusted=*/true);
  std::vector<v8::Local<v8::Value>> port_values(ports.begin(), ports.end());
  v8::Local<v8::Object> wrapper;
  if (!NewMessageEventWrapper(
           context, event.get(),
           readable ? data : v8::Local<v8::Value>(v8::Null(isolate_)),
           v8::String::Empty(isolate_), v8::Null(isolate_),
           v8::Array::New(isolate_, port_values.data(), port_values.size()))
           .ToLocal(&wrapper)) {
    // Without a wrapper to carry the data and ports, the message is dropped and no event fires.
    return;
  }
  bool not_prevented = true;
  DispatchDomEventAtWindow(context_.get(), event.get(), &not_prevented);
  // Promise reactions queued by the handlers run before this returns, rather than waiting for the
  // next message.
  isolate_->PerformMicrotaskCheckpoint();
}

// ---- the global's own members ----

// static
WorkerGlobalScope* WorkerGlobalScope::From(
    const v8::FunctionCallbackInfo<v8::Value>& info) {
  return static_cast<WorkerGlobalScope*>(
      info.Data().As<v8::External>()->Value());
}

// static
void WorkerGlobalScope::PostMessageCallback(
    const v8::FunctionCallbackInfo<v8::Value>& info) {
  WorkerGlobalScope* self = From(info);
  v8::Isolate* isolate = info.GetIsolate();
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  if (info.Length() < 1) {
    ThrowTypeError(isolate,
                   "Failed to execute 'postMessage': 1 argument required.");
    return;
  }
  // postMessage(message, transfer) or postMessage(message, {transfer}).
  v8::Local<v8::Value> transfer = info[1];
  // An array is taken as the transfer list itself; any other object is replaced by its transfer
  // property. So (m, [p]) and (m, {transfer: [p]}) both end with [p], and {} or a missing argument
  // ends with undefined. A getter that throws ends the call with its exception.
  if (transfer->IsObject() && !transfer->IsArray() &&
      !transfer.As<v8::Object>()
           ->Get(context, ToV8(isolate, "transfer"))
           .ToLocal(&transfer)) {
    return;
  }
  WorkerMessage message;
  if (!SerializeWorkerMessage(context, info[0], transfer, &message))
    return;
  self->thread_->SendMessage(std::move(message));
}

// static
void WorkerGlobalScope::CloseCallback(
    const v8::FunctionCallbackInfo<v8::Value>& info) {
  From(info)->thread_->Close();
}

// static
void WorkerGlobalScope::ImportScriptsCallback(
    const v8::FunctionCallbackInfo<v8::Value>& info) {
  WorkerGlobalScope* self = From(info);
  v8::Isolate* isolate = info.GetIsolate();
  if (self->module_) {
    ThrowTypeError(isolate,
                   "Failed to execute 'importScripts': module workers "
                   "cannot import scripts; use import.");
    return;
  }
  std::vector<CanonicalUrl> urls;
  // All arguments are converted and checked before the first load, so one bad URL among three
  // means none is fetched. With no arguments every loop here is skipped and the call returns
  // undefined.
  for (int i = 0; i < info.Length(); ++i) {
    std::string text;
    if (!ConvertToUtf8(isolate, info[i], &text))
      return;
    // Resolved against the worker's own script, even when an imported script makes the call: for a
    // worker at dir/w.js, "b.js" named inside dir/lib/a.js means dir/b.js.
    const CanonicalUrl url = CanonicalUrl(self->url_).Resolve(text);
    if (!url.is_valid() || !MayRunInWorker(self->document_url_, url)) {
      ThrowImportFailure(
          isolate, url.is_valid() ? "the script is not of the worker's origin"
                                  : "the URL is invalid");
      return;
    }
    urls.push_back(url);
  }
  // Every script is fetched before any runs, in order.
  std::vector<ImportedWorkerScript> scripts(urls.size());
  for (size_t i = 0; i < urls.size(); ++i) {
    std::string failure;
    // A failure at any position returns before the run loop, so scripts already fetched by this
    // call do not run either.
    if (!LoadImportedScript(&self->loader_, self->document_url_, urls[i],
                            self->thread_->cancel_fd(), &scripts[i],
                            &failure)) {
      // A terminated worker's script is already ending.
      if (!self->thread_->terminated()) {
        ThrowImportFailure(isolate, failure);
      }
      return;
    }
  }
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  // Effects are not undone: if the second of three scripts throws, what the first did stays and
  // the third does not run.
  for (const ImportedWorkerScript& script : scripts) {
    v8::Local<v8::String> text;
    // The cast to int cannot overflow, as LoadImportedScript refuses sources over 32 MiB
    // (33,554,432 bytes).
    if (!v8::String::NewFromUtf8(isolate, script.source.data(),
                                 v8::NewStringType::kNormal,
                                 static_cast<int>(script.source.size()))
             .ToLocal(&text)) {
      ThrowTypeError(isolate,
                     "Failed to execute 'importScripts': a script is too "
                     "long.");
      return;
    }
    v8::ScriptOrigin origin(isolate, ToV8(isolate, script.url));
    v8::Local<v8::Script> compiled;
    // What a script throws goes on to importScripts' caller.
    if (!v8::Script::Compile(context, text, &origin).ToLocal(&compiled) ||
        compiled->Run(context).IsEmpty()) {
      return;
    }
  }
}

// ---- DomWindowClient ----

void WorkerGlobalScope::AddConsoleMessage(ConsoleMessageLevel level,
                                          std::string text,
                                          int32_t line,
                                          std::string source) {
  thread_->SendConsole(static_cast<int>(level), std::move(text), line,
                       std::move(source));
}

void WorkerGlobalScope::ReportUncaughtError(std::string text,
                                            int32_t line,
                                            int32_t column,
                                            std::string source) {
  thread_->SendError(std::move(text), std::move(source), line, column);
}

ScriptDialogAnswer WorkerGlobalScope::RunScriptDialog(ScriptDialogKind,
                                                      const std::string&,
                                                      const std::string&) {
  // Answers at once with a default-constructed result; no dialog is asked for and the worker's
  // thread does not wait.
  return ScriptDialogAnswer();
}

const std::string& WorkerGlobalScope::GetWindowName() const {
  return name_;
}

// Ignored, so name_ keeps the value the worker was started with and stays in step with the
// global's read-only name.
void WorkerGlobalScope::SetWindowName(std::string name) {}

const ScreenInfoRecord& WorkerGlobalScope::GetScreenInfo() const {
  return screen_;
}

void WorkerGlobalScope::RequestMoveResize(const WindowRectRecord&) {}

bool WorkerGlobalScope::IsHiddenAndThrottled() const {
  return false;
}

DomFetchEnvironment WorkerGlobalScope::GetFetchEnvironment() {
  DomFetchEnvironment environment;
  // This points into the scope itself, so the environment must not be used after the scope is
  // gone.
  environment.loader = loader_.is_bound() ? &loader_ : nullptr;
  environment.base_url = url_;
  environment.document_origin = origin_;
  // The worker's own URL stands here, not document_url_, which serves only to judge what
  // importScripts may load.
  environment.document_url = url_;
  environment.web_security_enabled = web_security_enabled_;
  return environment;
}

// ---- ScriptRunnerClient (module graphs) ----

void WorkerGlobalScope::RunClassicScript(DomElement*,
                                         const std::string& source,
                                         const std::string& url) {
  // Passes on to the two-argument overload; the element is dropped because a worker has no script
  // elements.
  RunClassicScript(source, url);
}

void WorkerGlobalScope::FireScriptEvent(DomElement*, const char* type) {
  // Compared as text, since comparing the char pointers would not compare the contents. Every type
  // other than "error" counts as the graph having run.
  if (std::string_view(type) == "error") {
    thread_->SendScriptFailed("the module graph at " + url_ + " did not load");
    return;
  }
  thread_->ScriptRan();
}

void WorkerGlobalScope::DidRunScript() {}

void WorkerGlobalScope::AddScriptConsoleError(std::string text,
                                              int line,
                                              std::string source) {
  thread_->SendConsole(static_cast<int>(ConsoleMessageLevel::kError),
                       std::move(text), line, std::move(source));
}

void WorkerGlobalScope::ResumeParser() {}

void WorkerGlobalScope::DidRunDeferredScripts() {}

void WorkerGlobalScope::DidSettleScriptLoad() {}

std::string WorkerGlobalScope::ScriptBaseUrl() const {
  return url_;
}

}  // namespace engine

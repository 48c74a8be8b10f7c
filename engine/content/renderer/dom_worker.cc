// Worker objects of windows, their script loads and their messages.
#include "engine/content/renderer/dom_worker.h"

#include <string>
#include <utility>
#include <vector>

#include "engine/base/bind.h"
#include "engine/base/single_thread_task_runner.h"
#include "engine/base/weak_ptr.h"
#include "engine/content/common/canonical_url.h"
#include "engine/content/common/url_origin.h"
#include "engine/content/interfaces/subresource_loader_channel.h"
#include "engine/content/renderer/dom_binding_helpers.h"
#include "engine/content/renderer/dom_bindings.h"
#include "engine/content/renderer/dom_document.h"
#include "engine/content/renderer/dom_event.h"
#include "engine/content/renderer/dom_exception.h"
#include "engine/content/renderer/dom_message_event.h"
#include "engine/content/renderer/dom_navigation_bindings.h"
#include "engine/content/renderer/dom_page_requests.h"
#include "engine/content/renderer/dom_script_context.h"
#include "engine/content/renderer/dom_window_client.h"
#include "engine/content/renderer/dom_worker_import.h"
#include "engine/content/renderer/dom_worker_thread.h"
#include "engine/content/renderer/render_thread.h"
#include "engine/content/renderer/renderer_frame.h"
#include "engine/ipc/data_pipe_watcher.h"
#include "engine/net/net_errors.h"

namespace engine {
namespace {

// Gives pages their Worker constructor and runs the window side of each worker on the main thread.
// ConstructWorker checks the arguments, origin and worker count, stores a DomWorker in the
// context's DomWorkers map and starts its fetch. A WorkerScriptLoad reads a classic script, a
// module skips that step, and both then wait for the navigator answers before the thread is made.
// Messages posted earlier queue until the thread has started. What the thread reports returns
// through the WorkerThreadHost methods as DOM events or console notes, and ended_ makes late
// replies and messages drop.
constexpr size_t kReadChunk = 64 * 1024;

// Workers of this renderer started and not yet ended (main thread only).
int g_live_workers = 0;

// Page script cannot see or set a V8 private property, so a page cannot forge the id that ties a
// wrapper to its worker. ForApi returns the same key for the same name, so Add and Find agree
// without sharing a handle.
v8::Local<v8::Private> WorkerIdKey(v8::Isolate* isolate) {
  return v8::Private::ForApi(isolate, ToV8(isolate, "vornelle.workerId"));
}

// Loads one script through the document's loader; `done` runs once (never
// after the load is destroyed).
class WorkerScriptLoad {
 public:
  using Done = OnceCallback<void(bool ok,
                                 std::string source,
                                 std::string url,
                                 std::string failure)>;

  WorkerScriptLoad(CanonicalUrl document_url, CanonicalUrl url, Done done)
      : document_url_(std::move(document_url)),
        url_(std::move(url)),
        done_(std::move(done)) {}

  // Sends the request and returns; the answer arrives in OnResponse. The callback holds a weak
  // pointer, so destroying the load is enough to cancel it.
  void Start(ipc::Remote<SubresourceLoaderChannel>* loader) {
    if (!loader || !loader->is_bound()) {
      // Posted rather than called, because Start runs inside the page's `new Worker(...)`. A
      // direct Fail would fire the error event before the page had the object and could add a
      // listener.
      SingleThreadTaskRunner::GetCurrentDefault()->PostTask(
          FROM_HERE,
          BindOnce(&WorkerScriptLoad::Fail, weak_factory_.GetWeakPtr(),
                   std::string("the document cannot load scripts")));
      return;
    }
    SubresourceRequestRecord request;
    request.url = url_.spec();
    request.destination = SubresourceDestination::kWorker;
    request.credentials = SubresourceCredentials::kSameOrigin;
    loader->Call<subresource_loader_channel::Load>(
        std::move(request), BindOnce(&WorkerScriptLoad::OnResponse,
                                     weak_factory_.GetWeakPtr()));
  }

 private:
  // Ends the load with a reason. Callers must return right after it: `done_` can fire the page's
  // error event, and a handler that calls terminate() clears loads_ and so destroys this load.
  void Fail(std::string failure) {
    // The watch goes before the pipe end it was set on is closed.
    watcher_.reset();
    body_.Close();
    if (done_)
      std::move(done_).Run(false, std::string(), url_.spec(),
                           std::move(failure));
  }

  void OnResponse(ipc::CallResult<SubresourceResponseRecord> result) {
    SubresourceResponseRecord& response = result.reply;
    // The checks run from the outside in: first the call itself, then the network result, then the
    // HTTP status. A 404 becomes "the server answered 404", while a status of 399 or less goes on.
    if (!result.ok()) {
      Fail("the load failed");
      return;
    }
    if (response.net_error != 0) {
      Fail(NetErrorToString(response.net_error));
      return;
    }
    if (response.http_status >= 400) {
      Fail("the server answered " + std::to_string(response.http_status));
      return;
    }
    // An empty response URL means the requested one still stands. The final URL, not the requested
    // one, is later handed to the worker as its script URL.
    CanonicalUrl final_url(response.url.empty() ? url_.spec() : response.url);
    // A redirect may not lead the worker to another origin.
    if (!MayRunInWorker(document_url_, final_url)) {
      Fail("the script's URL is not of the document's origin");
      return;
    }
    final_url_ = final_url.spec();
    body_ = std::move(response.body);
    watcher_ = std::make_unique<ipc::DataPipeWatcher>();
    if (!body_.is_valid() ||
        !watcher_->Watch(body_,
                         BindRepeating(&WorkerScriptLoad::OnReadable,
                                       weak_factory_.GetWeakPtr()))) {
      Fail("the script has no body");
      return;
    }
    // Reads what the pipe already holds instead of waiting for a first notification. A short
    // script whose sender has already closed can finish within this call.
    OnReadable();
  }

  // Drains the pipe into source_ until it has no more for now or its peer closes. It is entered
  // from OnResponse and again from the watcher, so source_ keeps its bytes between calls.
  void OnReadable() {
    uint8_t buffer[kReadChunk];
    for (;;) {
      size_t read = 0;
      ipc::DataPipeResult result = body_.Read(buffer, &read);
      if (result == ipc::DataPipeResult::kOk) {
        // Tested before the append, so source_ never grows past the limit. A script of exactly the
        // limit passes and one byte more fails.
        if (source_.size() + read > kMaxWorkerScriptBytes) {
          Fail("the script is larger than 32 MiB");
          return;
        }
        source_.append(reinterpret_cast<const char*>(buffer), read);
        continue;
      }
      // Not finished: the watcher is armed again so that more data calls OnReadable. Without this
      // the load would stall after the first partial read.
      if (result != ipc::DataPipeResult::kPeerClosed) {
        watcher_->Arm();
        return;
      }
      // The peer closed its end, which is taken as the end of the script. An empty body therefore
      // succeeds with an empty source.
      break;
    }
    watcher_.reset();
    body_.Close();
    // Runs last, since the callback may lead to page script that destroys this load.
    if (done_)
      std::move(done_).Run(true, std::move(source_), final_url_, std::string());
  }

  const CanonicalUrl document_url_;
  const CanonicalUrl url_;
  Done done_;
  std::string final_url_;
  std::string source_;
  ipc::DataPipeConsumer body_;
  std::unique_ptr<ipc::DataPipeWatcher> watcher_;
  // Declared last so that it is destroyed first and weak pointers go dead before the other members
  // do.
  WeakPtrFactory<WorkerScriptLoad> weak_factory_{this};
};

}  // namespace

// The window side of one worker.
class DomWorker final : public WorkerThreadHost {
 public:
  // Takes one of the renderer's worker slots at once, before any script is fetched, so workers
  // still loading count toward the limit. Release gives the slot back.
  DomWorker(DomScriptContext* context,
            v8::Local<v8::Object> wrapper,
            CanonicalUrl document_url,
            CanonicalUrl url,
            bool module,
            std::string name)
      : context_(context),
        wrapper_(context->isolate(), wrapper),
        document_url_(std::move(document_url)),
        url_(std::move(url)),
        module_(module),
        name_(std::move(name)),
        link_(std::make_shared<WorkerHostLink>()) {
    link_->host = this;
    ++g_live_workers;
  }

  ~DomWorker() override {
    // Cleared before the join, so that whoever reads the shared link while the thread winds down
    // finds no host instead of an object being destroyed.
    link_->host = nullptr;
    thread_.reset();  // terminates and joins
    Release();
  }

  v8::Local<v8::Object> wrapper(v8::Isolate* isolate) const {
    return wrapper_.Get(isolate);
  }

  // Gets the worker to OnScriptLoaded, which does not run before this returns on either path. The
  // new Worker object therefore reaches the page before an event about its script.
  void StartFetch() {
    if (module_) {
      // A module worker loads its graph itself, on its own channel.
      SingleThreadTaskRunner::GetCurrentDefault()->PostTask(
          FROM_HERE, BindOnce(&DomWorker::OnScriptLoaded,
                              weak_factory_.GetWeakPtr(), true, std::string(),
                              url_.spec(), std::string()));
      return;
    }
    DomWindowClient* client = context_->window_client();
    Load(url_, BindOnce(&DomWorker::OnScriptLoaded, weak_factory_.GetWeakPtr()),
         client);
  }

  // Sends to the thread, or queues while there is none. After the worker has ended the message is
  // dropped silently, so the page sees no exception.
  void PostMessage(WorkerMessage message) {
    if (ended_)
      return;
    if (thread_)
      thread_->PostMessage(std::move(message));
    else
      pending_.push_back(std::move(message));
  }

  // May be called at any stage and more than once. Clearing loads_ cancels a fetch in progress,
  // but a navigator request cannot be recalled, so StartThread checks ended_ itself. The thread
  // object stays until EndWithDocument or the destructor joins it.
  void Terminate() {
    ended_ = true;
    pending_.clear();
    loads_.clear();
    if (thread_)
      thread_->Terminate();
    Release();
  }

  // The document that made the worker is going: the worker ends as with
  // terminate(), and its thread is joined here, so its isolate, its
  // ports (their peers hear the close) and its loader channel are gone
  // before the next document runs. The Worker object stays, inert.
  void EndWithDocument() {
    Terminate();
    thread_.reset();
  }

 private:
  // Starts a load owned by loads_. It stays there after it finishes, until Terminate or the
  // destructor, so it is not destroyed while its own callback is running merely because it is
  // done.
  void Load(const CanonicalUrl& url,
            WorkerScriptLoad::Done done,
            DomWindowClient* client) {
    auto load = std::make_unique<WorkerScriptLoad>(document_url_, url,
                                                   std::move(done));
    // Taken before the move into the vector. The pointer stays good because the vector moves the
    // unique_ptr and not the load.
    WorkerScriptLoad* started = load.get();
    loads_.push_back(std::move(load));
    // A missing client gives a null loader, which Start turns into an ordinary failed load.
    started->Start(client ? client->GetFetchEnvironment().loader : nullptr);
  }

  // Gives the slot back at most once, though several paths lead here. With three workers live,
  // terminate() brings the count to two, and the destructor's later call leaves it at two.
  void Release() {
    if (counted_) {
      counted_ = false;
      --g_live_workers;
    }
  }

  void OnScriptLoaded(bool ok,
                      std::string source,
                      std::string url,
                      std::string failure) {
    if (ended_)
      return;
    if (!ok) {
      NeverRuns(failure);
      return;
    }
    // The window's navigator answers go with the worker, asked without
    // blocking the page.
    context_->page_requests()->GetNavigatorInfoAsync(
        BindOnce(&DomWorker::StartThread, weak_factory_.GetWeakPtr(),
                 std::move(url), std::move(source)));
  }

  // The last step before the worker runs. Time has passed since the navigator request, so the page
  // may have called terminate() meanwhile; the ended_ check then keeps a thread from being made.
  void StartThread(std::string url,
                   std::string source,
                   NavigatorInfoRecord navigator) {
    if (ended_)
      return;
    RenderThread* render_thread = RenderThread::Get();
    thread_ = std::make_unique<DedicatedWorkerThread>(
        render_thread ? render_thread->GetV8Platform() : nullptr, link_,
        MakeStartParams(std::move(url), std::move(source),
                        std::move(navigator)));
    if (thread_->Start()) {
      // Hands over the queue in the order the page posted it. Later messages go straight to the
      // thread, since thread_ is now set.
      for (WorkerMessage& message : pending_)
        thread_->PostMessage(std::move(message));
      pending_.clear();
      return;
    }
    // Dropped before the error event fires, so a handler finds no half-started thread here.
    thread_.reset();
    NeverRuns("the worker's thread did not start");
  }

  // What the worker's thread starts with: its script, the window's
  // answers it cannot ask for itself, and its own loader channel.
  WorkerStartParams MakeStartParams(std::string url,
                                    std::string source,
                                    NavigatorInfoRecord navigator) {
    // Without a window client, the origin, document URL, security setting and loader keep their
    // defaults.
    WorkerStartParams params;
    params.url = std::move(url);
    params.source = std::move(source);
    params.module = module_;
    params.name = name_;
    params.navigator = std::move(navigator);
    if (DomWindowClient* client = context_->window_client()) {
      DomFetchEnvironment environment = client->GetFetchEnvironment();
      params.origin = environment.document_origin;
      params.document_url = document_url_.spec();
      params.web_security_enabled = environment.web_security_enabled;
      if (environment.loader && environment.loader->is_bound()) {
        // Makes both ends of a new channel. The document's loader is sent the receiving end to
        // serve, and the worker keeps the calling end, so its requests need not pass through this
        // object.
        auto [ours, theirs] = ipc::ScopedEndpoint::CreatePair();
        WorkerLoaderRecord record;
        record.loader =
            ipc::PendingReceiver<SubresourceLoaderChannel>(std::move(theirs));
        environment.loader->Send<subresource_loader_channel::BindWorkerLoader>(
            std::move(record));
        params.loader =
            ipc::PendingRemote<SubresourceLoaderChannel>(std::move(ours));
      }
    }
    return params;
  }

  void NeverRuns(std::string failure) {
    // The worker never runs: a plain "error" event, and a console note.
    ended_ = true;
    pending_.clear();
    // The slot is free before the event fires, so with the limit reached an error handler can
    // still construct a replacement.
    Release();
    if (DomWindowClient* client = context_->window_client()) {
      client->AddConsoleMessage(ConsoleMessageLevel::kError,
                                "The worker script " + url_.spec() +
                                    " did not load: " + failure,
                                0, document_url_.spec());
    }
    Fire("error", DomEventInterface::kEvent, /*cancelable=*/false,
         [](v8::Local<v8::Context>, DomEvent*, v8::Local<v8::Object>*) {
           return true;
         });
  }

  // Fires `type` at the Worker; `prepare` may make the event's wrapper.
  template <typename Prepare>
  bool Fire(const char* type,
            DomEventInterface kind,
            bool cancelable,
            Prepare prepare,
            scoped_refptr<DomEvent>* fired = nullptr) {
    // Returns false if `prepare` failed or if the worker was destroyed during dispatch. After
    // false the caller must not touch members.
    v8::Isolate* isolate = context_->isolate();
    v8::HandleScope scope(isolate);
    v8::Local<v8::Context> context = context_->context();
    v8::Context::Scope context_scope(context);
    scoped_refptr<DomEvent> event = DomEvent::Create(
        type, kind, /*bubbles=*/false, cancelable, /*trusted=*/true);
    v8::Local<v8::Object> event_wrapper;
    if (!prepare(context, event.get(), &event_wrapper))
      return false;
    if (event_wrapper.IsEmpty())
      event_wrapper = context_->WrapEvent(event.get());
    // Taken before page script runs: a listener, or a microtask it queued, may destroy this
    // worker.
    WeakPtr<DomWorker> alive = weak_factory_.GetWeakPtr();
    FirePageEvent(context_, wrapper_.Get(isolate), event.get(), event_wrapper);
    if (fired)
      *fired = event;
    // Lets promise reactions queued by the listeners run before the next event. It comes before
    // the return value is read, so destruction by a microtask is noticed too.
    isolate->PerformMicrotaskCheckpoint();
    return bool(alive);
  }

  // WorkerThreadHost:
  void OnWorkerMessage(WorkerMessage message) override {
    if (ended_)
      return;
    v8::Isolate* isolate = context_->isolate();
    v8::HandleScope scope(isolate);
    v8::Local<v8::Value> data;
    std::vector<v8::Local<v8::Object>> ports;
    bool readable = false;
    {
      v8::Context::Scope context_scope(context_->context());
      // Keeps an exception from reading the message away from the page, which gets a
      // "messageerror" event with null data instead.
      v8::TryCatch quiet(isolate);
      readable = DeserializeWorkerMessage(context_->context(),
                                          std::move(message), &ports)
                     .ToLocal(&data);
    }
    std::vector<v8::Local<v8::Value>> port_values(ports.begin(), ports.end());
    Fire(readable ? "message" : "messageerror", DomEventInterface::kEvent,
         /*cancelable=*/false,
         [&](v8::Local<v8::Context> context, DomEvent* event,
             v8::Local<v8::Object>* wrapper) {
           return NewMessageEventWrapper(
                      context, event,
                      readable ? data : v8::Null(isolate).As<v8::Value>(),
                      v8::String::Empty(isolate), v8::Null(isolate),
                      v8::Array::New(isolate, port_values.data(),
                                     port_values.size()))
               .ToLocal(wrapper);
         });
  }

  void OnWorkerError(std::string text,
                     std::string filename,
                     int line,
                     int column) override {
    if (ended_)
      return;
    scoped_refptr<DomEvent> event;
    const bool alive = Fire(
        "error", DomEventInterface::kErrorEvent, /*cancelable=*/true,
        [&](v8::Local<v8::Context>, DomEvent* made, v8::Local<v8::Object>*) {
          DomErrorFields& fields = made->error_fields();
          // Copied and not moved, because the console note below still needs the text and file
          // name.
          fields.message = text;
          fields.filename = filename;
          fields.lineno = line;
          fields.colno = column;
          return true;
        },
        &event);
    // A listener that calls preventDefault() has handled the error, so no console note is written.
    // `alive` is tested first because context_ may not be read once the worker is gone.
    if (!alive || !event || event->default_prevented())
      return;
    if (DomWindowClient* client = context_->window_client()) {
      client->AddConsoleMessage(ConsoleMessageLevel::kError, std::move(text),
                                line, std::move(filename));
    }
  }

  void OnWorkerScriptFailed(std::string failure) override {
    if (ended_)
      return;
    // Joins the thread before the page is told. Its script never ran, so this ends like a failed
    // fetch, with a plain "error" event.
    thread_.reset();
    NeverRuns(std::move(failure));
  }

  void OnWorkerConsole(int level,
                       std::string text,
                       int line,
                       std::string source) override {
    if (ended_)
      return;
    if (DomWindowClient* client = context_->window_client()) {
      client->AddConsoleMessage(static_cast<ConsoleMessageLevel>(level),
                                std::move(text), line,
                                source.empty() ? url_.spec() : std::move(source));
    }
  }

  // The worker closed itself. The slot is freed at once, while the thread object waits for
  // EndWithDocument or the destructor. Coming after Terminate it changes nothing.
  void OnWorkerClosed() override {
    ended_ = true;
    Release();
  }

  DomScriptContext* const context_;
  // A strong handle, so the Worker object lives as long as this does and can still receive events
  // after the page drops its own reference.
  v8::Global<v8::Object> wrapper_;
  const CanonicalUrl document_url_;
  const CanonicalUrl url_;
  const bool module_;
  const std::string name_;
  const std::shared_ptr<WorkerHostLink> link_;
  // Null until StartThread, and again after a failed start or EndWithDocument. Null sends
  // PostMessage to the queue unless ended_ is set.
  std::unique_ptr<DedicatedWorkerThread> thread_;
  std::vector<WorkerMessage> pending_;
  std::vector<std::unique_ptr<WorkerScriptLoad>> loads_;
  bool ended_ = false;
  bool counted_ = true;
  WeakPtrFactory<DomWorker> weak_factory_{this};
};

namespace {

// Puts the common prefix before `text`, so callers pass just the reason.
void ThrowStatus(v8::Isolate* isolate, DomExceptionCode code, std::string text) {
  ThrowDomException(isolate, DomStatus(code, "Failed to construct 'Worker': " +
                                                 std::move(text)));
}

void ConstructWorker(const v8::FunctionCallbackInfo<v8::Value>& info) {
  v8::Isolate* isolate = info.GetIsolate();
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  DomScriptContext* script_context = DomScriptContext::From(context);
  if (!info.IsConstructCall()) {
    ThrowTypeError(isolate,
                   "Failed to construct 'Worker': Please use the 'new' "
                   "operator.");
    return;
  }
  if (info.Length() < 1) {
    ThrowTypeError(isolate, "Failed to construct 'Worker': 1 argument required.");
    return;
  }
  if (!script_context || !script_context->document())
    return;
  std::string url_text;
  // A failed conversion leaves the exception pending, so a plain return passes it to the page. The
  // same holds for the option reads below.
  if (!ConvertToUtf8(isolate, info[0], &url_text))
    return;
  bool module = false;
  std::string name;
  if (info.Length() > 1 && info[1]->IsObject()) {
    v8::Local<v8::Object> options = info[1].As<v8::Object>();
    v8::Local<v8::Value> type;
    v8::Local<v8::Value> name_value;
    if (!options->Get(context, ToV8(isolate, "type")).ToLocal(&type) ||
        !options->Get(context, ToV8(isolate, "name")).ToLocal(&name_value)) {
      return;
    }
    std::string type_name;
    if (!type->IsUndefined() && !ConvertToUtf8(isolate, type, &type_name))
      return;
    // The match is exact, so 'Module' throws. An undefined type leaves type_name empty, which
    // makes a classic worker.
    if (!type->IsUndefined() && type_name != "classic" &&
        type_name != "module") {
      ThrowTypeError(isolate,
                     "Failed to construct 'Worker': the type must be "
                     "'classic' or 'module'.");
      return;
    }
    module = type_name == "module";
    if (!name_value->IsUndefined() &&
        !ConvertToUtf8(isolate, name_value, &name)) {
      return;
    }
  }
  DomDocument* document = script_context->document();
  const CanonicalUrl url = DocumentBaseUrl(*document).Resolve(url_text);
  if (!url.is_valid()) {
    ThrowStatus(isolate, DomExceptionCode::kSyntaxError,
                "The URL '" + url_text + "' is invalid.");
    return;
  }
  const CanonicalUrl document_url(document->url());
  // Checks the URL as requested. OnResponse repeats the check on the URL reached after redirects.
  if (!MayRunInWorker(document_url, url)) {
    ThrowStatus(isolate, DomExceptionCode::kSecurityError,
                "The script at '" + url.spec() +
                    "' cannot be accessed from origin '" +
                    UrlOrigin::Create(document_url).Serialize() + "'.");
    return;
  }
  RenderThread* render_thread = RenderThread::Get();
  if (!render_thread || !render_thread->GetV8Platform() ||
      !script_context->window_client()) {
    ThrowStatus(isolate, DomExceptionCode::kNotSupportedError,
                "this window cannot run workers.");
    return;
  }
  // Counts workers across the renderer, not just this window's. With the limit reached, the next
  // constructor throws until a worker ends.
  if (g_live_workers >= kMaxDedicatedWorkers) {
    ThrowStatus(isolate, DomExceptionCode::kQuotaExceededError,
                "a page's renderer runs at most " +
                    std::to_string(kMaxDedicatedWorkers) +
                    " workers at once.");
    return;
  }
  v8::Local<v8::Object> self = info.This();
  MarkPageEventTarget(context, self);
  // Stored before the fetch starts, so the map owns the worker by the time a callback can arrive.
  DomWorker* worker = script_context->workers()->Add(std::make_unique<DomWorker>(
      script_context, self, document_url, url, module, std::move(name)));
  worker->StartFetch();
}

// Finds the worker behind a method's receiver. On null the TypeError is already thrown, so callers
// simply return.
DomWorker* WorkerOf(v8::Local<v8::Object> holder, BindingArgumentCursor* args) {
  DomScriptContext* context = ContextOf(args);
  DomWorker* worker = context ? context->workers()->Find(holder) : nullptr;
  if (!worker)
    args->ThrowTypeError("Illegal invocation: the receiver is not a Worker.");
  return worker;
}

void PostMessageRow(v8::Local<v8::Object> holder, BindingArgumentCursor* args) {
  DomWorker* worker = WorkerOf(holder, args);
  if (!worker)
    return;
  v8::Isolate* isolate = args->isolate();
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  v8::Local<v8::Value> message;
  if (!args->GetNext(&message)) {
    args->ThrowArgumentError();
    return;
  }
  // postMessage(message, transfer) or postMessage(message, {transfer}).
  v8::Local<v8::Value> transfer = v8::Undefined(isolate);
  v8::Local<v8::Value> second;
  if (args->GetNext(&second)) {
    // An array is itself the transfer list, while another object is asked for its `transfer`
    // member. Both postMessage(m, [port]) and postMessage(m, {transfer: [port]}) yield [port].
    if (second->IsObject() && !second->IsArray()) {
      if (!second.As<v8::Object>()
               ->Get(context, ToV8(isolate, "transfer"))
               .ToLocal(&transfer)) {
        return;
      }
    } else {
      transfer = second;
    }
  }
  WorkerMessage clone;
  // Serialized during the call, so changes the page makes afterwards do not reach a message still
  // waiting in the queue.
  if (!SerializeWorkerMessage(context, message, transfer, &clone))
    return;
  worker->PostMessage(std::move(clone));
}

void TerminateRow(v8::Local<v8::Object> holder, BindingArgumentCursor* args) {
  if (DomWorker* worker = WorkerOf(holder, args))
    worker->Terminate();
}

constexpr DomMemberRow kWorkerRows[] = {
    {"postMessage", PostMessageRow, nullptr, nullptr},
    {"terminate", TerminateRow, nullptr, nullptr},
};

}  // namespace

DomWorkers::DomWorkers(DomScriptContext* context) : context_(context) {}

// Defined here because destroying the map's unique_ptrs needs the complete DomWorker type, which
// this file defines.
DomWorkers::~DomWorkers() = default;

void DomWorkers::EndWithDocument() {
  // The entries stay in the map, so a Worker object still held by script finds its ended worker,
  // and its methods do nothing instead of throwing.
  for (auto& [id, worker] : workers_)
    worker->EndWithDocument();
}

// static
void DomWorkers::AddWindowMembers(v8::Isolate* isolate,
                                  v8::Local<v8::ObjectTemplate> global) {
  v8::Local<v8::FunctionTemplate> worker =
      v8::FunctionTemplate::New(isolate, &ConstructWorker);
  worker->SetClassName(ToV8(isolate, "Worker"));
  worker->SetLength(1);
  v8::Local<v8::ObjectTemplate> prototype = worker->PrototypeTemplate();
  AddEventTargetRows(isolate, prototype);
  ApplyMemberRows(isolate, prototype, "Worker", kWorkerRows);
  for (const char* type : {"message", "messageerror", "error"})
    AddPageEventHandlerProperty(isolate, prototype, type);
  // DontEnum keeps the constructor out of for...in over the window, as with built-in constructors.
  global->Set(ToV8(isolate, "Worker"), worker, v8::DontEnum);
}

// An object without the private id yields undefined, fails the Int32 test and gives null. This is
// how a method called on a foreign receiver is caught.
DomWorker* DomWorkers::Find(v8::Local<v8::Object> wrapper) {
  v8::Isolate* isolate = context_->isolate();
  v8::Local<v8::Value> id;
  if (!wrapper->GetPrivate(context_->context(), WorkerIdKey(isolate))
           .ToLocal(&id) ||
      !id->IsInt32()) {
    return nullptr;
  }
  auto it = workers_.find(id.As<v8::Int32>()->Value());
  return it == workers_.end() ? nullptr : it->second.get();
}

DomWorker* DomWorkers::Add(std::unique_ptr<DomWorker> worker) {
  // Ids go up and are not reused, so an id names one worker for the life of this map.
  const int id = ++last_id_;
  // The wrapper names its worker (the worker holds the wrapper).
  v8::Isolate* isolate = context_->isolate();
  v8::Local<v8::Object> wrapper = worker->wrapper(isolate);
  wrapper
      ->SetPrivate(context_->context(), WorkerIdKey(isolate),
                   v8::Integer::New(isolate, id))
      .FromMaybe(false);
  // Taken before the move empties `worker`. The map keeps ownership and the caller just borrows
  // the pointer.
  DomWorker* added = worker.get();
  workers_.emplace(id, std::move(worker));
  return added;
}

}  // namespace engine

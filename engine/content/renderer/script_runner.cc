// A document's classic and module scripts: fetch, order, module graphs.
#include "engine/content/renderer/script_runner.h"

#include <set>
#include <tuple>
#include <utility>

#include "engine/base/bind.h"
#include "engine/base/check.h"
#include "engine/base/no_destructor.h"
#include "engine/base/single_thread_task_runner.h"
#include "engine/binding/page_module_callbacks.h"
#include "engine/content/common/canonical_url.h"
#include "engine/content/common/url_origin.h"
#include "engine/content/renderer/cors.h"
#include "engine/content/renderer/dom_binding_helpers.h"
#include "engine/content/renderer/dom_element.h"
#include "engine/content/renderer/dom_script_context.h"
#include "engine/content/renderer/dom_uncaught_errors.h"
#include "engine/content/renderer/text_decoder.h"
#include "engine/ipc/data_pipe_watcher.h"
#include "engine/net/net_errors.h"

namespace engine {
namespace {

// Loads and runs the scripts of a document or a worker. Script elements come in through
// OnScriptElement or RunInsertedScript, worker modules through RunWorkerModule, and import()
// through ImportDynamically. A fetch passes StartFetch, OnFetchResponse, OnFetchBodyReadable and
// FinishFetch; module text then goes into the modules_ map, where CheckGraphs looks for complete
// graphs. Scripts that are loaded meet in OnScriptReady, which decides when ExecuteScript runs
// them; deferred ones wait for OnParsingFinished. A running script can bring the runner down, so
// ExecuteScript and its callers test a weak pointer before touching members again.
constexpr size_t kReadChunk = 64 * 1024;

// The runner of each main-world context that has one.
// Per thread: dedicated workers run their module graphs on their own.
std::unordered_map<DomScriptContext*, ScriptRunner*>& ContextRunners() {
  // V8 hands the static callbacks a context and no runner, so FromContext finds the runner here.
  // The constructor and the destructor keep the entries in step with the runners' lifetimes.
  thread_local std::unordered_map<DomScriptContext*, ScriptRunner*> runners;
  return runners;
}

std::string LowerAscii(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z')
      c = char(c - 'A' + 'a');
  }
  return lower;
}

// Compares the whole string, ignoring ASCII case, so a type with parameters does not match:
// "Text/JavaScript" does, "text/javascript; charset=utf-8" does not.
bool IsJavaScriptMimeType(const std::string& mime) {
  // clang-format off
  static const char* const kTypes[] = {
      "text/javascript", "application/javascript", "application/x-javascript",
      "text/ecmascript", "application/ecmascript", "text/x-javascript",
      "text/jscript", "text/livescript", "text/x-ecmascript",
      "text/javascript1.0", "text/javascript1.1", "text/javascript1.2",
      "text/javascript1.3", "text/javascript1.4", "text/javascript1.5",
  };
  // clang-format on
  const std::string lower = LowerAscii(mime);
  for (const char* type : kTypes) {
    if (lower == type)
      return true;
  }
  return false;
}

std::string UnresolvedSpecifierMessage(const std::string& specifier) {
  return "Cannot resolve the module specifier \"" + specifier +
         "\": give a URL, or a path starting with \"/\", \"./\" or \"../\"";
}

enum class ScriptKind { kClassic, kModule, kNone };

// What a <script type=...> (or language=) asks for.
ScriptKind KindOfScript(DomElement* element) {
  // An absent or empty type falls back to language: language="JavaScript" is tested as
  // "text/javascript" and gives a classic script. With neither attribute set the script is
  // classic.
  const std::string* type = element->GetAttribute("type");
  if (!type || type->empty()) {
    const std::string* language = element->GetAttribute("language");
    if (!language || language->empty())
      return ScriptKind::kClassic;
    return IsJavaScriptMimeType("text/" + *language) ? ScriptKind::kClassic
                                                     : ScriptKind::kNone;
  }
  // A type of blanks alone is not empty, so it skips the language fallback above; it trims down to
  // "" here, matches nothing and gives kNone. " Module " trims to "module".
  std::string lower = LowerAscii(*type);
  while (!lower.empty() && (lower.front() == ' ' || lower.front() == '\t'))
    lower.erase(0, 1);
  while (!lower.empty() && (lower.back() == ' ' || lower.back() == '\t'))
    lower.pop_back();
  if (lower == "module")
    return ScriptKind::kModule;
  return IsJavaScriptMimeType(lower) ? ScriptKind::kClassic : ScriptKind::kNone;
}

}  // namespace

// What a finished fetch hands to its callback. When `ok` is false, `body` is not meant to be used,
// and `failure` and `cors_refused` say what to tell the console.
struct ScriptRunner::FetchResult {
  bool ok = false;
  // The URL the body came from, after redirects.
  std::string url;
  std::string mime_type;
  std::string charset;
  std::string body;
  // Why it failed, for the console ("" for a plain network failure), and
  // whether the CORS check refused it.
  std::string failure;
  bool cors_refused = false;
};

// A fetch in flight, owned by fetches_ under its id. Callbacks carry the id and not a pointer, so
// one that arrives after FinishFetch finds no entry and does nothing.
struct ScriptRunner::Fetch {
  std::string url;
  bool cors = false;
  SubresourceCredentials credentials = SubresourceCredentials::kInclude;
  FetchCallback done;
  FetchResult result;
  ipc::DataPipeConsumer body;
  // Watches `body`, so FinishFetch drops it before it closes the pipe.
  std::unique_ptr<ipc::DataPipeWatcher> watcher;
};

// A script from discovery until it has run. scripts_ owns it, while blocking_, the queues, graph
// waiters and bound callbacks hold raw pointers, so an entry must outlive all of those.
struct ScriptRunner::PendingScript {
  ScriptKind kind = ScriptKind::kClassic;
  scoped_refptr<DomElement> element;
  bool async = false;
  // Loaded or failed, so the script may run when its turn comes. A failed script becomes ready
  // too: otherwise it would hold up the queue behind it and its error event would not fire.
  bool ready = false;
  bool ran = false;
  // Inserted by page script with async set to false: runs in insertion
  // order among those.
  bool in_order = false;
  // Classic: the fetch failed. Module: the graph could not be fetched.
  bool failed = false;
  // Classic: the script's URL and text.
  std::string url;
  std::string source;
  // Module: the graph's root in the module map, and the module whose
  // error is thrown instead of evaluating it ("" when none).
  std::string module_key;
  std::string error_key;
};

// A node of the module map. kFetched says the text arrived, not that it compiled: after a parse
// error `module` is empty and `error` is set, while an import that does not resolve leaves both
// set.
struct ScriptRunner::ModuleRecord {
  enum class State { kFetching, kFetched, kFailed };
  State state = State::kFetching;
  // The requested URL, or the made-up name of an inline module. After a redirect it differs from
  // `url`: a request for /a.js answered from /v2/a.js keeps the key /a.js, and its import "./b.js"
  // resolves to /v2/b.js.
  std::string key;
  std::string url;
  v8::Global<v8::Module> module;
  // A parse error, or an import that does not resolve: thrown when the
  // graph is run.
  v8::Global<v8::Value> error;
  // The resolved URLs of its static imports, fetched as it was.
  std::vector<std::string> imports;
  // Handed down to the imports. The first request for a URL decides it, since later ones find the
  // record already there.
  SubresourceCredentials credentials = SubresourceCredentials::kSameOrigin;
};

// A module graph someone waits for: a module script, or a dynamic import.
struct ScriptRunner::GraphWaiter {
  std::string root_key;
  // Set for a module script, while `resolver` is set for import(). CheckGraphs uses this pointer
  // to choose between OnScriptReady and FinishDynamicImport.
  PendingScript* script = nullptr;
  v8::Global<v8::Promise::Resolver> resolver;
  // Filled when the graph is complete: a module could not be fetched, or
  // the first error to throw.
  bool fetch_failed = false;
  std::string failed_url;
  ModuleRecord* error_record = nullptr;
};

ScriptRunner::ScriptRunner(v8::Isolate* isolate,
                           ScriptRunnerClient* client,
                           DomScriptContext* main_world,
                           std::string document_url,
                           std::string document_origin,
                           ipc::Remote<SubresourceLoaderChannel>* loader)
    : isolate_(isolate),
      client_(client),
      main_world_(main_world),
      document_url_(std::move(document_url)),
      document_origin_(std::move(document_origin)),
      loader_(loader) {
  // Done by every runner, as the hooks belong to the isolate. The callbacks are static and look
  // the runner up by context, so installing them again changes nothing for runners that exist
  // already.
  InstallIsolateHooks(isolate_);
  if (main_world_)
    ContextRunners()[main_world_] = this;
}

// Erases the entry only if it still names this runner. Another runner may have been registered for
// the same context in the meantime, and its entry has to stay.
ScriptRunner::~ScriptRunner() {
  if (main_world_) {
    auto it = ContextRunners().find(main_world_);
    if (it != ContextRunners().end() && it->second == this)
      ContextRunners().erase(it);
  }
}

// static
ScriptRunner* ScriptRunner::FromContext(v8::Local<v8::Context> context) {
  // Null for a context without a DomScriptContext and for one whose runner is gone. Callbacks that
  // V8 may run late depend on that null instead of holding a runner pointer.
  DomScriptContext* script_context = DomScriptContext::From(context);
  if (!script_context)
    return nullptr;
  auto it = ContextRunners().find(script_context);
  return it == ContextRunners().end() ? nullptr : it->second;
}

// static
bool ScriptRunner::OwnsContext(v8::Local<v8::Context> context) {
  return FromContext(context) != nullptr;
}

// static
bool ScriptRunner::FillImportMeta(v8::Local<v8::Context> context,
                                  v8::Local<v8::Module> module,
                                  v8::Local<v8::Object> meta) {
  // Returns false, with `meta` untouched, for a module that is not in this context's map, so the
  // caller can tell that the module belongs to someone else.
  ScriptRunner* runner = FromContext(context);
  ModuleRecord* record = runner ? runner->RecordForModule(module) : nullptr;
  if (!record)
    return false;
  v8::Isolate* isolate = context->GetIsolate();
  meta->CreateDataProperty(context, ToV8(isolate, "url"),
                           ToV8(isolate, record->url))
      .Check();
  return true;
}

// static
void ScriptRunner::InstallIsolateHooks(v8::Isolate* isolate) {
  // First the slot, so that an embedder's dispatcher (which takes the
  // isolate's callbacks for itself) knows these as the pages'.
  static const PageModuleCallbacks kCallbacks{
      &ScriptRunner::OwnsContext, &ScriptRunner::ImportDynamically,
      &ScriptRunner::FillImportMeta, &ScriptRunner::InitializeImportMeta};
  SetPageModuleCallbacks(&kCallbacks);
  isolate->SetHostImportModuleDynamicallyCallback(&ImportDynamically);
  isolate->SetHostInitializeImportMetaObjectCallback(&InitializeImportMeta);
}

// static
std::string ScriptRunner::ResolveModuleSpecifier(const std::string& specifier,
                                                 const std::string& base) {
  // Against a base with the path /js/a.js, "./b.js" gives /js/b.js and "/b.js" gives /b.js.
  // Anything else must be a complete URL by itself: a bare name such as "widgets" does not parse
  // as one and gives "", which callers treat as unresolvable.
  if (specifier.rfind('/', 0) == 0 || specifier.rfind("./", 0) == 0 ||
      specifier.rfind("../", 0) == 0) {
    CanonicalUrl url = CanonicalUrl(base).Resolve(specifier);
    return url.is_valid() ? url.spec() : std::string();
  }
  CanonicalUrl url(specifier);
  return url.is_valid() ? url.spec() : std::string();
}

// ---------------------------------------------------------------- fetching

void ScriptRunner::StartFetch(const std::string& url,
                              bool cors,
                              SubresourceCredentials credentials,
                              FetchCallback done) {
  // `done` runs once, from FinishFetch, unless the runner goes first. It does not run inside this
  // call, so callers can finish setting up their script or record after starting the fetch.
  const int id = ++last_fetch_id_;
  auto fetch = std::make_unique<Fetch>();
  fetch->url = url;
  fetch->cors = cors;
  fetch->credentials = credentials;
  fetch->done = std::move(done);
  fetches_.emplace(id, std::move(fetch));
  if (!loader_ || !loader_->is_bound()) {
    // Fails from a later task, as a load would.
    ipc::CallResult<SubresourceResponseRecord> failed;
    failed.reply.net_error = kNetErrorFailed;
    SingleThreadTaskRunner::GetCurrentDefault()->PostTask(
        FROM_HERE, BindOnce(&ScriptRunner::OnFetchResponse,
                            weak_factory_.GetWeakPtr(), id, std::move(failed)));
    return;
  }
  SubresourceRequestRecord request;
  request.url = url;
  request.destination = worker_scripts_ ? SubresourceDestination::kWorker
                                        : SubresourceDestination::kScript;
  request.mode =
      cors ? SubresourceRequestMode::kCors : SubresourceRequestMode::kNoCors;
  request.credentials = credentials;
  loader_->Call<subresource_loader_channel::Load>(
      std::move(request),
      BindOnce(&ScriptRunner::OnFetchResponse, weak_factory_.GetWeakPtr(), id));
}

void ScriptRunner::OnFetchResponse(
    int fetch_id,
    ipc::CallResult<SubresourceResponseRecord> result) {
  auto it = fetches_.find(fetch_id);
  if (it == fetches_.end())
    return;
  Fetch* fetch = it->second.get();
  SubresourceResponseRecord& response = result.reply;
  // Prepared up front for the early exits below, each of which fills in its reason and passes it
  // to FinishFetch. The URL is updated once the redirect target is known.
  FetchResult failed;
  failed.url = fetch->url;
  // An HTTP error status is a failed script, whatever its body says.
  if (!result.ok() || response.net_error != 0 || response.http_status >= 400 ||
      !response.body.is_valid()) {
    // A failed call to the loader itself leaves `failure` empty, which stands for a plain network
    // failure. A 404 gives "the server answered 404".
    if (result.ok() && response.net_error == 0 && response.http_status >= 400)
      failed.failure =
          "the server answered " + std::to_string(response.http_status);
    else if (result.ok() && response.net_error != 0)
      failed.failure = NetErrorToString(response.net_error);
    FinishFetch(fetch_id, std::move(failed));
    return;
  }
  fetch->result.url = response.url.empty() ? fetch->url : response.url;
  failed.url = fetch->result.url;
  if (worker_scripts_ && !IsWorkerScriptUrl(fetch->result.url)) {
    // A redirect may not lead a worker's scripts to another origin.
    failed.failure = "the script's URL is not of the worker's origin";
    FinishFetch(fetch_id, std::move(failed));
    return;
  }
  // The check uses the URL after redirects, since that is the server whose headers came back. It
  // is skipped for no-cors requests and when web security is off. An empty string from
  // CheckCorsAccess means access is granted.
  if (fetch->cors && web_security_enabled_) {
    std::string refusal = CheckCorsAccess(
        document_url_, document_origin_, fetch->result.url,
        fetch->credentials == SubresourceCredentials::kInclude,
        CorsResponseHeaders{response.access_control_allow_origin,
                            response.access_control_allow_credentials});
    if (!refusal.empty()) {
      // The body is never read.
      failed.failure = std::move(refusal);
      failed.cors_refused = true;
      FinishFetch(fetch_id, std::move(failed));
      return;
    }
  }
  fetch->result.mime_type = response.mime_type;
  fetch->result.charset = response.charset;
  fetch->body = std::move(response.body);
  fetch->watcher = std::make_unique<ipc::DataPipeWatcher>();
  if (!fetch->watcher->Watch(
          fetch->body, BindRepeating(&ScriptRunner::OnFetchBodyReadable,
                                     weak_factory_.GetWeakPtr(), fetch_id))) {
    FinishFetch(fetch_id, std::move(failed));
    return;
  }
  // Data may be in the pipe already, so reading starts here. The watcher is armed by the read loop
  // once it has drained the pipe.
  OnFetchBodyReadable(fetch_id);
}

void ScriptRunner::OnFetchBodyReadable(int fetch_id) {
  auto it = fetches_.find(fetch_id);
  if (it == fetches_.end())
    return;
  Fetch* fetch = it->second.get();
  // Reads until the pipe is empty or closed. A body of 153600 bytes that is there in full comes as
  // 65536, 65536 and 22528 bytes, if each read fills the buffer.
  uint8_t buffer[kReadChunk];
  for (;;) {
    size_t read = 0;
    ipc::DataPipeResult result = fetch->body.Read(buffer, &read);
    if (result == ipc::DataPipeResult::kOk) {
      fetch->result.body.append(reinterpret_cast<const char*>(buffer), read);
      continue;
    }
    // Nothing to read at the moment: arms the watcher and leaves, and the next notification enters
    // this method again with the bytes so far kept in the result. The peer closing its end is what
    // ends the body.
    if (result != ipc::DataPipeResult::kPeerClosed) {
      fetch->watcher->Arm();
      return;
    }
    break;
  }
  fetch->result.ok = true;
  FetchResult done = std::move(fetch->result);
  FinishFetch(fetch_id, std::move(done));
}

// The one place where a fetch ends, well or badly. The entry leaves the map before `done` runs,
// because `done` may start further fetches, as a module does for its imports, or destroy the
// runner. The local pointer keeps the Fetch alive meanwhile, and no member is touched after the
// call.
void ScriptRunner::FinishFetch(int fetch_id, FetchResult result) {
  auto it = fetches_.find(fetch_id);
  if (it == fetches_.end())
    return;
  std::unique_ptr<Fetch> fetch = std::move(it->second);
  fetches_.erase(it);
  fetch->watcher.reset();
  fetch->body.Close();
  std::move(fetch->done).Run(std::move(result));
}

// ---------------------------------------------------------- classic scripts

bool ScriptRunner::OnScriptElement(DomElement* element) {
  // A template's content is inert.
  for (DomNode* node = element->parent(); node; node = node->parent()) {
    if (node->IsElement() && node->AsElement()->HasTagName("template"))
      return false;
  }
  // Returns true only for a classic script with src and neither async nor defer: the parser then
  // has to stop until ResumeParser. An inline classic script has already run when this returns
  // false.
  const ScriptKind kind = KindOfScript(element);
  if (kind == ScriptKind::kNone)
    return false;
  if (kind == ScriptKind::kClassic && element->HasAttribute("nomodule"))
    return false;
  const std::string* src = element->GetAttribute("src");
  if (kind == ScriptKind::kClassic && !src) {
    client_->RunClassicScript(element, element->TextContent(), document_url_);
    client_->DidRunScript();
    return false;
  }
  PendingScript* script = AddPendingScript(element);
  script->kind = kind;
  if (kind == ScriptKind::kClassic) {
    script->async = element->HasAttribute("async");
    // async wins when both attributes are present, so `async defer` joins no queue and runs as
    // soon as it has loaded.
    const bool deferred = !script->async && element->HasAttribute("defer");
    const bool blocking = !script->async && !deferred;
    // Set before loading starts, since OnScriptReady recognises the parser's script by this
    // pointer. Deferred classic and module scripts share one queue and so keep their document
    // order among each other.
    if (blocking)
      blocking_ = script;
    else if (deferred)
      deferred_.push_back(script);
    LoadClassicScript(script, element);
    return blocking;
  }
  // A module script: deferred unless async.
  script->async = element->HasAttribute("async");
  if (!script->async)
    deferred_.push_back(script);
  LoadModuleScript(script, element);
  return false;
}

void ScriptRunner::LoadModuleScript(PendingScript* script,
                                    DomElement* element) {
  // The fetch mode is CORS for a module with or without the attribute; crossorigin only picks the
  // credentials. "use-credentials" in any letter case includes them, anything else or no attribute
  // means same-origin.
  const std::string* src = element->GetAttribute("src");
  const SubresourceCredentials credentials =
      element->GetAttribute("crossorigin") &&
              LowerAscii(*element->GetAttribute("crossorigin")) ==
                  "use-credentials"
          ? SubresourceCredentials::kInclude
          : SubresourceCredentials::kSameOrigin;
  auto waiter = std::make_unique<GraphWaiter>();
  waiter->script = script;
  if (src) {
    const CanonicalUrl resolved =
        CanonicalUrl(client_->ScriptBaseUrl()).Resolve(*src);
    const std::string url =
        resolved.is_valid() ? resolved.spec() : std::string();
    if (url.empty()) {
      client_->AddScriptConsoleError(
          "Cannot load the module script: '" + *src + "' is not a valid URL", 0,
          document_url_);
      // There is no graph to wait for, so the script becomes ready as failed right here and the
      // waiter is dropped without being queued.
      script->failed = true;
      OnScriptReady(script);
      return;
    }
    script->module_key = url;
    FetchModule(url, credentials);
  } else {
    // The counter gives every inline module a key of its own, "inline-module:1", "inline-module:2"
    // and so on, so two with the same text stay separate modules. Its record's URL is the base
    // URL, which its imports resolve against.
    script->module_key = "inline-module:" + std::to_string(++inline_modules_);
    AddModule(script->module_key, client_->ScriptBaseUrl(),
              element->TextContent(), credentials);
  }
  waiter->root_key = script->module_key;
  // Looked at from a later task even when the graph is complete already (an
  // inline module without imports), so an async one never runs inside the
  // parser.
  graph_waiters_.push_back(std::move(waiter));
  SingleThreadTaskRunner::GetCurrentDefault()->PostTask(
      FROM_HERE,
      BindOnce(&ScriptRunner::CheckGraphs, weak_factory_.GetWeakPtr()));
}

// For scripts that page script inserted: there is no parser to hold up, so neither blocking_ nor
// the deferred queue is used and a defer attribute has no effect. False means the script was not
// started and can be tried again later.
bool ScriptRunner::RunInsertedScript(DomElement* element) {
  const ScriptKind kind = KindOfScript(element);
  if (kind == ScriptKind::kNone)
    return false;
  if (kind == ScriptKind::kClassic && element->HasAttribute("nomodule"))
    return false;
  const std::string* src = element->GetAttribute("src");
  std::string text;
  if (!src) {
    text = element->TextContent();
    if (text.empty())
      return false;  // runs once it gets text or src
  }
  // Set before anything runs, so the flag already stands while the script itself executes and may
  // move its own element about.
  element->script_state().started = true;
  if (kind == ScriptKind::kClassic && !src) {
    // The insertion is complete: the script sees the tree it is in.
    client_->RunClassicScript(element, text, document_url_);
    client_->DidRunScript();
    return true;
  }
  PendingScript* script = AddPendingScript(element);
  script->kind = kind;
  // Inserted scripts are async unless script said otherwise; an inline
  // module is async too, as in any browser.
  const DomElement::ScriptState& state = element->script_state();
  // Runs in order only if script cleared async, the attribute is absent, and it is not an inline
  // module. For example, two classic scripts with src and async set to false run in insertion
  // order even if the second loads first.
  const bool async = element->HasAttribute("async") || !state.async_cleared ||
                     (kind == ScriptKind::kModule && !src);
  if (async) {
    script->async = true;
  } else {
    script->in_order = true;
    in_order_.push_back(script);
  }
  if (kind == ScriptKind::kClassic)
    LoadClassicScript(script, element);
  else
    LoadModuleScript(script, element);
  return true;
}

void ScriptRunner::RunInOrderScripts() {
  // In-order scripts hold back neither the parser nor the deferred queue, so the client is told
  // after each one that a load has settled.
  RunReadyScripts(&in_order_, /*settle_each=*/true);
}

// Runs scripts from the front and stops at the first that is not ready. With A still loading and B
// ready nothing runs; when A becomes ready, A and then B run. Returns false if a script destroyed
// the runner: `queue` is one of its members, so the caller must then return at once.
bool ScriptRunner::RunReadyScripts(std::deque<PendingScript*>* queue,
                                   bool settle_each) {
  WeakPtr<ScriptRunner> alive = weak_factory_.GetWeakPtr();
  while (!queue->empty() && queue->front()->ready) {
    PendingScript* script = queue->front();
    // Taken off before it runs, because the script may insert others or cause this queue to be run
    // again from within.
    queue->pop_front();
    ExecuteScript(script);
    if (!alive)
      return false;
    if (settle_each) {
      client_->DidSettleScriptLoad();
      if (!alive)
        return false;
    }
  }
  return true;
}

// Both URLs must parse. Outside file: the worker's own URL must have a non-opaque origin, and the
// script must share it. OnFetchResponse asks again after redirects, so a same-origin start alone
// is not enough.
bool ScriptRunner::IsWorkerScriptUrl(const std::string& url) const {
  const CanonicalUrl base(document_url_);
  const CanonicalUrl script(url);
  if (!base.is_valid() || !script.is_valid())
    return false;
  // A file: document's workers run files.
  if (base.SchemeIs("file"))
    return script.SchemeIs("file");
  const UrlOrigin origin = UrlOrigin::Create(base);
  return !origin.opaque() && origin.IsSameOriginWith(UrlOrigin::Create(script));
}

void ScriptRunner::RunWorkerModule(const std::string& url) {
  // There is no element behind a worker's module, so the client's FireScriptEvent receives null
  // for it. Marking it async lets OnScriptReady run it without parsing_done_ or a queue.
  PendingScript* script = AddPendingScript(nullptr);
  script->kind = ScriptKind::kModule;
  script->async = true;
  script->module_key = url;
  FetchModule(url, SubresourceCredentials::kSameOrigin);
  auto waiter = std::make_unique<GraphWaiter>();
  waiter->script = script;
  waiter->root_key = url;
  graph_waiters_.push_back(std::move(waiter));
  // If the module is in the map already, FetchModule starts nothing that would lead to
  // CheckGraphs, so the check is posted here.
  SingleThreadTaskRunner::GetCurrentDefault()->PostTask(
      FROM_HERE,
      BindOnce(&ScriptRunner::CheckGraphs, weak_factory_.GetWeakPtr()));
}

ScriptRunner::PendingScript* ScriptRunner::AddPendingScript(
    DomElement* element) {
  auto owned = std::make_unique<PendingScript>();
  PendingScript* script = owned.get();
  scripts_.push_back(std::move(owned));
  script->element = element;
  // Counts work that has not finished: ExecuteScript takes this one back, and FinishDynamicImport
  // the one that an import() adds. A path that ends a script without going through ExecuteScript
  // would leave the count too high.
  ++pending_;
  return script;
}

void ScriptRunner::LoadClassicScript(PendingScript* script,
                                     DomElement* element) {
  // Requires src: both callers run or refuse an inline classic script before they get here.
  const std::string* src = element->GetAttribute("src");
  CanonicalUrl url = CanonicalUrl(client_->ScriptBaseUrl()).Resolve(*src);
  script->url = url.is_valid() ? url.spec() : std::string();
  // An empty src is refused explicitly, as it would resolve to the base URL itself and fetch the
  // document as a script.
  if (script->url.empty() || src->empty()) {
    // Failed at once; the error event still waits for the script's turn.
    script->failed = true;
    // Posted, not called: a parser-blocking script must first make OnScriptElement return true, so
    // that the parser has stopped by the time ResumeParser comes. The raw `script` is covered by
    // the weak runner, which owns it through scripts_.
    SingleThreadTaskRunner::GetCurrentDefault()->PostTask(
        FROM_HERE, BindOnce(&ScriptRunner::OnScriptReady,
                            weak_factory_.GetWeakPtr(), script));
    return;
  }
  const std::string* crossorigin = element->GetAttribute("crossorigin");
  // Without crossorigin the request is no-cors and includes credentials. With it the request uses
  // CORS, and credentials are included for "use-credentials" and limited to the same origin for
  // any other value.
  const bool cors = crossorigin != nullptr;
  const SubresourceCredentials credentials =
      !cors || LowerAscii(*crossorigin) == "use-credentials"
          ? SubresourceCredentials::kInclude
          : SubresourceCredentials::kSameOrigin;
  StartFetch(script->url, cors, credentials,
             BindOnce(&ScriptRunner::OnClassicScriptFetched,
                      weak_factory_.GetWeakPtr(), script));
}

void ScriptRunner::OnClassicScriptFetched(PendingScript* script,
                                          FetchResult result) {
  if (!result.ok) {
    script->failed = true;
    // Other failures show only as the error event, as they always have.
    if (result.cors_refused)
      client_->AddScriptConsoleError(result.failure, 0, document_url_);
  } else {
    // The URL after redirects replaces the requested one, and this is the name RunClassicScript
    // gets for the script.
    script->url = std::move(result.url);
    std::string charset = std::move(result.charset);
    // The first known charset wins: the response's, then the element's charset attribute, then the
    // document's. With no charset in the response and charset="windows-1251" on the element, a
    // script in a UTF-8 document is decoded as windows-1251.
    if (CanonicalCharsetName(charset).empty()) {
      const std::string* attribute = script->element->GetAttribute("charset");
      charset = attribute && !CanonicalCharsetName(*attribute).empty()
                    ? *attribute
                    : document_charset_;
    }
    script->source = DecodeTextToUtf8(result.body, charset);
  }
  OnScriptReady(script);
}

// Every pending script ends up here, loaded or failed, and its kind of scheduling decides what
// happens: the parser's script runs and lets the parser go on, an in-order one runs with its
// queue, an async one runs at once, and a deferred one waits for the end of parsing.
void ScriptRunner::OnScriptReady(PendingScript* script) {
  script->ready = true;
  if (script == blocking_) {
    // Cleared before the script runs, so that a blocking script found during the run can take the
    // slot and is not wiped out afterwards.
    blocking_ = nullptr;
    WeakPtr<ScriptRunner> alive = weak_factory_.GetWeakPtr();
    ExecuteScript(script);
    if (!alive)
      return;
    client_->ResumeParser();
    return;
  }
  if (script->in_order) {
    RunInOrderScripts();
    return;
  }
  if (script->async) {
    WeakPtr<ScriptRunner> alive = weak_factory_.GetWeakPtr();
    ExecuteScript(script);
    if (!alive)
      return;
    client_->DidSettleScriptLoad();
    return;
  }
  // Before the end of parsing the ready flag is all that is kept; OnParsingFinished picks the
  // script up from the queue.
  if (parsing_done_)
    RunDeferredScripts();
}

// Runs a script at most once and reports it to the client. `ran` and the pending count are updated
// first, so a call made from inside the script sees this one as done. The weak pointer is tested
// after each step that may run page code.
void ScriptRunner::ExecuteScript(PendingScript* script) {
  if (script->ran)
    return;
  script->ran = true;
  --pending_;
  WeakPtr<ScriptRunner> alive = weak_factory_.GetWeakPtr();
  if (script->kind == ScriptKind::kModule) {
    RunModuleScript(script);
  } else if (script->failed) {
    client_->FireScriptEvent(script->element.get(), "error");
  } else {
    client_->RunClassicScript(script->element.get(), script->source,
                              script->url);
    if (!alive)
      return;
    // Fired whether or not the script threw: for a classic script the error event stands for a
    // failed load.
    client_->FireScriptEvent(script->element.get(), "load");
  }
  if (!alive)
    return;
  client_->DidRunScript();
}

void ScriptRunner::OnParsingFinished() {
  parsing_done_ = true;
  RunDeferredScripts();
}

// Called once parsing is done, and again whenever a deferred script becomes ready after that. If
// the front one is still loading, it returns and that script's OnScriptReady resumes the queue.
void ScriptRunner::RunDeferredScripts() {
  if (!RunReadyScripts(&deferred_, /*settle_each=*/false))
    return;
  if (!deferred_.empty() || deferred_done_)
    return;
  // Set before the client is told, so a nested call cannot announce the end twice. A document
  // without deferred scripts gets here straight from OnParsingFinished.
  deferred_done_ = true;
  client_->DidRunDeferredScripts();
}

// ------------------------------------------------------------------ modules

ScriptRunner::ModuleRecord* ScriptRunner::RecordForModule(
    v8::Local<v8::Module> module) {
  // Identity hashes can collide, so the hash only narrows the search and the handles themselves
  // are compared.
  auto range = modules_by_hash_.equal_range(module->GetIdentityHash());
  for (auto it = range.first; it != range.second; ++it) {
    if (it->second->module.Get(isolate_) == module)
      return it->second;
  }
  return nullptr;
}

void ScriptRunner::FetchModule(const std::string& url,
                               SubresourceCredentials credentials) {
  // One record per URL, whoever asks. It enters the map before the fetch starts, so a cycle in
  // which a imports b and b imports a ends here instead of fetching forever. A record that failed
  // also counts, so its URL is not fetched again.
  if (modules_.count(url))
    return;
  auto record = std::make_unique<ModuleRecord>();
  record->key = url;
  record->url = url;
  record->credentials = credentials;
  modules_.emplace(url, std::move(record));
  StartFetch(url, /*cors=*/true, credentials,
             BindOnce(&ScriptRunner::OnModuleFetched,
                      weak_factory_.GetWeakPtr(), url));
}

void ScriptRunner::OnModuleFetched(const std::string& url, FetchResult result) {
  auto it = modules_.find(url);
  if (it == modules_.end())
    return;
  // A missing MIME type is let through, but one that is given must be a JavaScript type. A refusal
  // is turned into an ordinary load failure, so the code below reports both alike.
  if (result.ok && !result.mime_type.empty() &&
      !IsJavaScriptMimeType(result.mime_type)) {
    result.ok = false;
    result.failure =
        "its type \"" + result.mime_type + "\" is no JavaScript type";
  }
  if (!result.ok) {
    // The failed record stays in the map, where CheckGraphs finds it and fails each graph whose
    // walk reaches it.
    it->second->state = ModuleRecord::State::kFailed;
    client_->AddScriptConsoleError(
        result.cors_refused
            ? result.failure
            : "Cannot load the module " + url +
                  (result.failure.empty() ? std::string()
                                          : ": " + result.failure),
        0, url);
    CheckGraphs();
    return;
  }
  // Module scripts are UTF-8 whatever their response says. A redirected
  // module's URL is where it came from; its imports resolve against it.
  std::string source = DecodeTextToUtf8(result.body, "utf-8");
  ModuleRecord* record = it->second.get();
  AddModule(url, result.url, source, record->credentials);
  CheckGraphs();
}

// Compiles the text into the record under `key` and starts fetching its imports. It does not link
// or evaluate, so no page code runs here. Errors are stored in the record and thrown when a graph
// containing it is run.
ScriptRunner::ModuleRecord* ScriptRunner::AddModule(
    const std::string& key,
    const std::string& url,
    const std::string& source,
    SubresourceCredentials credentials) {
  auto& slot = modules_[key];
  if (!slot) {
    slot = std::make_unique<ModuleRecord>();
    slot->key = key;
  }
  // Used from here on instead of the slot: the record stays at its address while FetchModule below
  // adds further entries to the map.
  ModuleRecord* record = slot.get();
  record->url = url;
  record->credentials = credentials;
  record->state = ModuleRecord::State::kFetched;
  v8::HandleScope scope(isolate_);
  v8::Local<v8::Context> context = main_world_->context();
  v8::Context::Scope context_scope(context);
  v8::TryCatch try_catch(isolate_);
  // CompileModule needs an origin marked as a module. The URL given here also comes back as the
  // resource name in ImportDynamically, where it is the base for import() calls in this module.
  v8::ScriptOrigin origin(isolate_, ToV8(isolate_, url), 0, 0, false, -1,
                          v8::Local<v8::Value>(), false, false,
                          /*is_module=*/true);
  v8::ScriptCompiler::Source compile_source(ToV8(isolate_, source), origin);
  v8::Local<v8::Module> module;
  if (!v8::ScriptCompiler::CompileModule(isolate_, &compile_source)
           .ToLocal(&module)) {
    // Kept, not reported: whether and where the error shows depends on who runs the graph. The
    // record has no imports after this, so a graph walk ends at it.
    if (try_catch.HasCaught())
      record->error.Reset(isolate_, try_catch.Exception());
    else
      record->error.Reset(
          isolate_,
          v8::Exception::Error(ToV8(isolate_, "the module did not compile")));
    return record;
  }
  record->module.Reset(isolate_, module);
  modules_by_hash_.emplace(module->GetIdentityHash(), record);
  v8::Local<v8::FixedArray> requests = module->GetModuleRequests();
  for (int i = 0; i < requests->Length(); ++i) {
    v8::Local<v8::ModuleRequest> request =
        requests->Get(context, i).As<v8::ModuleRequest>();
    const std::string specifier = ToUtf8(isolate_, request->GetSpecifier());
    const std::string resolved = ResolveModuleSpecifier(specifier, url);
    if (resolved.empty()) {
      // Only the first specifier that does not resolve is kept as the error. The loop goes on with
      // the others, so the rest of the graph is still fetched.
      if (record->error.IsEmpty()) {
        record->error.Reset(
            isolate_, v8::Exception::TypeError(ToV8(
                          isolate_, UnresolvedSpecifierMessage(specifier))));
      }
      continue;
    }
    record->imports.push_back(resolved);
    FetchModule(resolved, credentials);
  }
  return record;
}

void ScriptRunner::CheckGraphs() {
  // Whether each waiter's graph is complete: every module reachable from
  // its root fetched (or one failed).
  std::vector<std::unique_ptr<GraphWaiter>> complete;
  for (auto it = graph_waiters_.begin(); it != graph_waiters_.end();) {
    GraphWaiter* waiter = it->get();
    // A module can be reached along several paths or through a cycle; `seen` makes the walk visit
    // it once and come to an end.
    std::set<std::string> seen;
    std::vector<std::string> stack{waiter->root_key};
    bool waiting = false;
    // Each pass walks the graph afresh, so findings from an earlier pass that ended in waiting are
    // cleared.
    waiter->fetch_failed = false;
    waiter->error_record = nullptr;
    while (!stack.empty() && !waiting && !waiter->fetch_failed) {
      std::string key = std::move(stack.back());
      stack.pop_back();
      if (!seen.insert(key).second)
        continue;
      auto found = modules_.find(key);
      if (found == modules_.end()) {
        waiting = true;
        break;
      }
      ModuleRecord* record = found->second.get();
      switch (record->state) {
        case ModuleRecord::State::kFetching:
          // This break leaves the switch alone; the loop condition then ends the walk. If the
          // first import is still fetching and the second has failed, the graph keeps waiting, and
          // fails once the first has arrived.
          waiting = true;
          break;
        case ModuleRecord::State::kFailed:
          waiter->fetch_failed = true;
          waiter->failed_url = record->key;
          break;
        case ModuleRecord::State::kFetched:
          if (!record->error.IsEmpty() && !waiter->error_record)
            waiter->error_record = record;
          // Pushed in reverse so that the first import is popped first. A root importing a and b
          // pushes b, then a; a and everything below it are visited before b, and error_record is
          // thus the first error in import order.
          for (auto import = record->imports.rbegin();
               import != record->imports.rend(); ++import) {
            stack.push_back(*import);
          }
          break;
      }
    }
    if (waiting) {
      ++it;
      continue;
    }
    // Finished waiters are moved out before any of them is answered. Answering runs page code,
    // which can add waiters or lead to another CheckGraphs and would upset an iteration over
    // graph_waiters_.
    complete.push_back(std::move(*it));
    it = graph_waiters_.erase(it);
  }
  WeakPtr<ScriptRunner> alive = weak_factory_.GetWeakPtr();
  for (std::unique_ptr<GraphWaiter>& waiter : complete) {
    if (!alive)
      return;
    if (waiter->script) {
      // The outcome is copied into the script, since a deferred one may run long after this waiter
      // is gone. The error is kept as a map key for the same reason.
      waiter->script->failed = waiter->fetch_failed;
      PendingScript* script = waiter->script;
      if (waiter->error_record)
        script->error_key = waiter->error_record->key;
      OnScriptReady(script);
    } else {
      FinishDynamicImport(waiter.get());
    }
  }
}

v8::MaybeLocal<v8::Value> ScriptRunner::LinkAndEvaluate(
    ModuleRecord* record,
    v8::Local<v8::Value>* exception) {
  // Links the module if needed and evaluates it, returning what Evaluate gives, normally a
  // promise. On failure the result is empty and `exception` holds the error, or is empty too if
  // nothing was caught, so callers must test it. They must also have entered the context. Escape
  // may be used once per scope, which holds on every path here.
  v8::EscapableHandleScope scope(isolate_);
  v8::Local<v8::Context> context = main_world_->context();
  v8::Local<v8::Module> module = record->module.Get(isolate_);
  v8::TryCatch try_catch(isolate_);
  // A module that an earlier graph has linked goes straight to Evaluate, because linking is done
  // once per module.
  if (module->GetStatus() == v8::Module::kUninstantiated &&
      module->InstantiateModule(context, &ResolveImport).IsNothing()) {
    *exception = try_catch.HasCaught() ? scope.Escape(try_catch.Exception())
                                       : v8::Local<v8::Value>();
    return v8::MaybeLocal<v8::Value>();
  }
  v8::Local<v8::Value> result;
  if (!module->Evaluate(context).ToLocal(&result)) {
    *exception = try_catch.HasCaught() ? scope.Escape(try_catch.Exception())
                                       : v8::Local<v8::Value>();
    return v8::MaybeLocal<v8::Value>();
  }
  return scope.Escape(result);
}

// Of the three outcomes only a graph that could not be fetched fires the error event. A parse
// error, an unresolved import or an exception while running is reported as an exception, and the
// load event still follows.
void ScriptRunner::RunModuleScript(PendingScript* script) {
  if (script->failed) {
    client_->FireScriptEvent(script->element.get(), "error");
    return;
  }
  WeakPtr<ScriptRunner> alive = weak_factory_.GetWeakPtr();
  {
    v8::HandleScope scope(isolate_);
    v8::Local<v8::Context> context = main_world_->context();
    v8::Context::Scope context_scope(context);
    auto found = modules_.find(script->module_key);
    ModuleRecord* root =
        found == modules_.end() ? nullptr : found->second.get();
    DomDocument* document = main_world_->document();
    if (!script->error_key.empty()) {
      // An error found while fetching the graph is thrown in its place.
      ModuleRecord* failing = modules_[script->error_key].get();
      ReportException(failing->error.Get(isolate_), failing->url);
    } else if (root && !root->module.IsEmpty()) {
      // Module scripts have no current script.
      document->set_current_script(nullptr);
      v8::Local<v8::Value> exception;
      v8::Local<v8::Value> result;
      if (!LinkAndEvaluate(root, &exception).ToLocal(&result)) {
        if (!exception.IsEmpty())
          ReportException(exception, root->url);
      } else if (result->IsPromise()) {
        v8::Local<v8::Promise> promise = result.As<v8::Promise>();
        // A module that threw during evaluation shows up as a promise that is already rejected,
        // not as an empty result, so the error has to be read from the promise.
        if (promise->State() == v8::Promise::kRejected) {
          ReportException(promise->Result(), root->url);
        } else if (promise->State() == v8::Promise::kPending) {
          // Top-level await: a later rejection is reported then.
          v8::Local<v8::Function> on_rejected;
          if (v8::Function::New(context, &OnModuleEvaluationFailed,
                                ToV8(isolate_, root->url))
                  .ToLocal(&on_rejected)) {
            std::ignore = promise->Catch(context, on_rejected);
          }
        }
      }
      // Lets promise reactions queued by the module run before its load event. They can run page
      // code, so the weak pointer is tested once the V8 scopes above have closed.
      isolate_->PerformMicrotaskCheckpoint();
    }
  }
  if (!alive)
    return;
  client_->FireScriptEvent(script->element.get(), "load");
}

void ScriptRunner::ReportException(v8::Local<v8::Value> exception,
                                   const std::string& fallback_source) {
  v8::HandleScope scope(isolate_);
  if (main_world_->is_worker()) {
    // A worker's module errors are its uncaught errors: its own handlers
    // hear them first, then the page's Worker.
    ReportUncaughtException(main_world_, exception, v8::Local<v8::Message>());
    return;
  }
  v8::Local<v8::Context> context = main_world_->context();
  v8::Local<v8::Message> message =
      v8::Exception::CreateMessage(isolate_, exception);
  std::string text = message.IsEmpty()
                         ? "Uncaught " + ToUtf8(isolate_, exception)
                         : ToUtf8(isolate_, message->Get());
  int line =
      message.IsEmpty() ? 0 : message->GetLineNumber(context).FromMaybe(0);
  std::string source = message.IsEmpty()
                           ? std::string()
                           : ToUtf8(isolate_, message->GetScriptResourceName());
  // Without a usable resource name, which may come out as the text "undefined", the caller's URL
  // is used. The line is reset with it, since it would not refer to that source.
  if (source.empty() || source == "undefined") {
    source = fallback_source;
    line = 0;
  }
  client_->AddScriptConsoleError(std::move(text), line, std::move(source));
}

// static
void ScriptRunner::OnModuleEvaluationFailed(
    const v8::FunctionCallbackInfo<v8::Value>& info) {
  // Runs from a microtask, perhaps long after RunModuleScript returned. The runner is looked up
  // and not bound, so a rejection after its destruction is dropped. The function's data is the
  // root module's URL.
  ScriptRunner* runner = FromContext(info.GetIsolate()->GetCurrentContext());
  if (!runner)
    return;
  runner->ReportException(info[0], ToUtf8(info.GetIsolate(), info.Data()));
}

// static
v8::MaybeLocal<v8::Module> ScriptRunner::ResolveImport(
    v8::Local<v8::Context> context,
    v8::Local<v8::String> specifier,
    v8::Local<v8::FixedArray> import_assertions,
    v8::Local<v8::Module> referrer) {
  // V8 calls this for each import while InstantiateModule links a graph. It resolves the specifier
  // against the same URL that AddModule used, so it arrives at the key under which the import was
  // fetched. On failure it must throw and return an empty handle, which makes the linking fail.
  v8::Isolate* isolate = context->GetIsolate();
  ScriptRunner* runner = FromContext(context);
  ModuleRecord* from = runner ? runner->RecordForModule(referrer) : nullptr;
  const std::string text = ToUtf8(isolate, specifier);
  if (from) {
    const std::string url = ResolveModuleSpecifier(text, from->url);
    auto it = runner->modules_.find(url);
    // A record alone is not enough: one that failed to load or to parse has no module to link
    // against.
    if (it != runner->modules_.end() && !it->second->module.IsEmpty())
      return it->second->module.Get(isolate);
  }
  isolate->ThrowException(v8::Exception::TypeError(
      ToV8(isolate, "Cannot import \"" + text + "\": it is not loaded")));
  return v8::MaybeLocal<v8::Module>();
}

// static
void ScriptRunner::InitializeImportMeta(v8::Local<v8::Context> context,
                                        v8::Local<v8::Module> module,
                                        v8::Local<v8::Object> meta) {
  FillImportMeta(context, module, meta);
}

// static
v8::MaybeLocal<v8::Promise> ScriptRunner::ImportDynamically(
    v8::Local<v8::Context> context,
    v8::Local<v8::Data> host_defined_options,
    v8::Local<v8::Value> resource_name,
    v8::Local<v8::String> specifier,
    v8::Local<v8::FixedArray> import_assertions) {
  v8::Isolate* isolate = context->GetIsolate();
  v8::EscapableHandleScope scope(isolate);
  v8::Local<v8::Promise::Resolver> resolver;
  if (!v8::Promise::Resolver::New(context).ToLocal(&resolver))
    return v8::MaybeLocal<v8::Promise>();
  ScriptRunner* runner = FromContext(context);
  const std::string text = ToUtf8(isolate, specifier);
  // From here on, failures reject the promise that import() returns instead of throwing into the
  // calling script.
  if (!runner) {
    resolver
        ->Reject(context, v8::Exception::TypeError(
                              ToV8(isolate, "import() is not available here")))
        .Check();
    return scope.Escape(resolver->GetPromise());
  }
  std::string base = resource_name->IsString() ? ToUtf8(isolate, resource_name)
                                               : std::string();
  // The calling script's name is the base if it is a URL. A script without a name, or with a label
  // that is no URL, resolves its imports against the document.
  if (!CanonicalUrl(base).is_valid())
    base = runner->document_url_;
  const std::string url = ResolveModuleSpecifier(text, base);
  if (url.empty()) {
    resolver
        ->Reject(context, v8::Exception::TypeError(
                              ToV8(isolate, UnresolvedSpecifierMessage(text))))
        .Check();
    return scope.Escape(resolver->GetPromise());
  }
  auto waiter = std::make_unique<GraphWaiter>();
  waiter->root_key = url;
  waiter->resolver.Reset(isolate, resolver);
  // Taken back at the start of FinishDynamicImport. The early returns above come before this line,
  // so they leave the count as it was.
  ++runner->pending_;
  runner->FetchModule(url, SubresourceCredentials::kSameOrigin);
  // Answered from a later task even when every module is in the map, as a
  // fetch would be.
  runner->graph_waiters_.push_back(std::move(waiter));
  SingleThreadTaskRunner::GetCurrentDefault()->PostTask(
      FROM_HERE,
      BindOnce(&ScriptRunner::CheckGraphs, runner->weak_factory_.GetWeakPtr()));
  return scope.Escape(resolver->GetPromise());
}

// Answers an import() whose graph is complete: a module that could not be fetched comes first,
// then a stored error, and only then is the graph linked and evaluated. In every case the
// microtasks run and the client is told, so a failed import settles like a successful one.
void ScriptRunner::FinishDynamicImport(GraphWaiter* waiter) {
  --pending_;
  v8::HandleScope scope(isolate_);
  v8::Local<v8::Context> context = main_world_->context();
  v8::Context::Scope context_scope(context);
  v8::Local<v8::Promise::Resolver> resolver = waiter->resolver.Get(isolate_);
  auto found = modules_.find(waiter->root_key);
  ModuleRecord* root = found == modules_.end() ? nullptr : found->second.get();
  if (waiter->fetch_failed || !root) {
    resolver
        ->Reject(context,
                 v8::Exception::TypeError(
                     ToV8(isolate_, "Cannot load the module " +
                                        waiter->root_key + " for import()")))
        .Check();
  } else if (waiter->error_record) {
    resolver->Reject(context, waiter->error_record->error.Get(isolate_))
        .Check();
  } else {
    v8::Local<v8::Value> exception;
    v8::Local<v8::Value> result;
    if (!LinkAndEvaluate(root, &exception).ToLocal(&result)) {
      resolver
          ->Reject(context, exception.IsEmpty()
                                ? v8::Exception::Error(
                                      ToV8(isolate_, "the module did not run"))
                                : exception)
          .Check();
    } else {
      v8::Local<v8::Module> module = root->module.Get(isolate_);
      // A V8 function carries a single data value, so the two that OnImportEvaluated needs travel
      // in an array: the resolver at 0, the namespace at 1. Both places must agree on that order.
      v8::Local<v8::Array> data = v8::Array::New(isolate_, 2);
      data->Set(context, 0, resolver).Check();
      data->Set(context, 1, module->GetModuleNamespace()).Check();
      v8::Local<v8::Function> on_evaluated;
      v8::Local<v8::Function> on_failed;
      v8::Local<v8::Promise> promise = result.As<v8::Promise>();
      if (result->IsPromise() &&
          v8::Function::New(context, &OnImportEvaluated, data)
              .ToLocal(&on_evaluated) &&
          v8::Function::New(context, &OnImportFailed, resolver)
              .ToLocal(&on_failed)) {
        // The caller's promise is settled after the evaluation, so with top-level await import()
        // resolves once the module has run to its end, and a rejection is passed on as it is.
        std::ignore = promise->Then(context, on_evaluated, on_failed);
      } else {
        resolver->Resolve(context, module->GetModuleNamespace()).Check();
      }
    }
  }
  WeakPtr<ScriptRunner> alive = weak_factory_.GetWeakPtr();
  // Runs the page's reactions to the promise before the client hears of it. Those reactions can
  // destroy the runner, hence the weak pointer.
  isolate_->PerformMicrotaskCheckpoint();
  if (!alive)
    return;
  client_->DidRunScript();
  client_->DidSettleScriptLoad();
}

// static
void ScriptRunner::OnImportEvaluated(
    const v8::FunctionCallbackInfo<v8::Value>& info) {
  v8::Isolate* isolate = info.GetIsolate();
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  // Unpacks the array made in FinishDynamicImport. It works on V8 values alone and needs no
  // runner, so an evaluation that ends late can still settle its promise.
  v8::Local<v8::Array> data = info.Data().As<v8::Array>();
  v8::Local<v8::Value> resolver;
  v8::Local<v8::Value> name_space;
  if (!data->Get(context, 0).ToLocal(&resolver) ||
      !data->Get(context, 1).ToLocal(&name_space)) {
    return;
  }
  resolver.As<v8::Promise::Resolver>()->Resolve(context, name_space).Check();
}

// static
void ScriptRunner::OnImportFailed(
    const v8::FunctionCallbackInfo<v8::Value>& info) {
  v8::Local<v8::Context> context = info.GetIsolate()->GetCurrentContext();
  // The function's data is the resolver itself, as the rejection reason arrives as the argument
  // and nothing else is needed.
  info.Data().As<v8::Promise::Resolver>()->Reject(context, info[0]).Check();
}

}  // namespace engine

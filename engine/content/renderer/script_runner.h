// ScriptRunner: the scripts of one document as its parser meets them, and
// the document's module map.
//
// Classic scripts: inline ones run when the parser reaches them (the frame
// does that); one with src and neither async nor defer blocks the parser
// until it ran; defer ones run in document order once parsing is done,
// before DOMContentLoaded; async ones run as soon as they are fetched.
// nomodule scripts are skipped, since module scripts run here.
//
// Module scripts (<script type=module>, inline or src) are deferred unless
// marked async. Their static imports and every dynamic import() (from
// module or classic script of the document's main world) resolve against
// the importing module's URL ("/", "./", "../" or an absolute URL) and load
// through the document's SubresourceLoaderChannel; each URL is fetched and
// evaluated once per document. import.meta.url is the module's URL.
//
// Fetches: module scripts, and classic ones with a crossorigin attribute,
// are cors mode: a response from another origin reaches script only with
// the server's Access-Control-Allow-* consent (see cors.h), unless the page
// runs with web security off. A failed fetch fires "error" at the element
// and is a console error naming the URL (and CORS when that refused it);
// errors while parsing, linking or evaluating a module are console errors
// with the module's URL, and the element still fires "load" as it does for
// every module script and external classic script that ran.
// In a dedicated worker's context those errors are the worker's uncaught
// errors instead (its error handlers, then the page's Worker).
//
// Ownership: owned by the frame's committed-document state, with the loader
// channel and the main world's context it uses (both outlive it); answers
// for an older document never arrive, since their callbacks are bound to
// this object. Threading: the renderer main thread (or a dedicated worker's
// thread, for the worker's context), the isolate entered.
#ifndef ENGINE_CONTENT_RENDERER_SCRIPT_RUNNER_H_
#define ENGINE_CONTENT_RENDERER_SCRIPT_RUNNER_H_

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/base/callback.h"
#include "engine/base/ref_counted.h"
#include "engine/base/weak_ptr.h"
#include "engine/content/interfaces/subresource_loader_channel.h"
#include "engine/content/renderer/script_runner_client.h"
#include "engine/ipc/remote.h"
#include "v8.h"

namespace engine {

class DomElement;
class DomScriptContext;

class ScriptRunner {
 public:
  ScriptRunner(v8::Isolate* isolate,
               ScriptRunnerClient* client,
               DomScriptContext* main_world,
               std::string document_url,
               std::string document_origin,
               ipc::Remote<SubresourceLoaderChannel>* loader);
  ScriptRunner(const ScriptRunner&) = delete;
  ScriptRunner& operator=(const ScriptRunner&) = delete;
  ~ScriptRunner();

  // Pages with web security off read every response (no CORS check).
  void set_web_security_enabled(bool enabled) {
    web_security_enabled_ = enabled;
  }
  // The charset the document was decoded with: classic scripts without a
  // charset of their own read with it.
  void set_document_charset(std::string charset) {
    document_charset_ = std::move(charset);
  }

  // A dedicated worker's scripts: every fetch is of the worker
  // destination, which the main process allows from the document's origin
  // only.
  void set_worker_scripts() { worker_scripts_ = true; }
  // A module worker's script: the graph at `url` loads and runs as an
  // async module script without an element (the client's FireScriptEvent
  // gets null: "error" when the graph did not load, else "load").
  void RunWorkerModule(const std::string& url);

  // The parser finished a <script> (one inside a <template> never runs).
  // True when the parser must wait for it
  // (the client's ResumeParser follows).
  bool OnScriptElement(DomElement* element);
  // A <script> that page script put into the document (or gave text or
  // src while it was there) and that did not start before: an inline
  // classic one runs now; one with src is fetched and runs as soon as it
  // arrives, or in insertion order among those whose `async` script set to
  // false; a module one as a module script, likewise. True when it started
  // (it never runs again); false for one with nothing to run yet (no src,
  // no text), an unsupported type or a classic nomodule script.
  bool RunInsertedScript(DomElement* element);
  // The parser reached the end: deferred scripts run as they arrive, then
  // DidRunDeferredScripts.
  void OnParsingFinished();
  // Scripts fetched or waiting to run (the load event waits for them).
  bool HasPendingScripts() const { return pending_ > 0; }

  // Turns the module specifier `specifier` into a URL against `base`: an
  // absolute URL, or one starting "/", "./" or "../"; "" otherwise.
  static std::string ResolveModuleSpecifier(const std::string& specifier,
                                            const std::string& base);

 private:
  struct Fetch;
  struct FetchResult;
  struct PendingScript;
  struct ModuleRecord;
  struct GraphWaiter;

  using FetchCallback = OnceCallback<void(FetchResult)>;

  static ScriptRunner* FromContext(v8::Local<v8::Context> context);
  static void InstallIsolateHooks(v8::Isolate* isolate);
  static bool OwnsContext(v8::Local<v8::Context> context);
  static bool FillImportMeta(v8::Local<v8::Context> context,
                             v8::Local<v8::Module> module,
                             v8::Local<v8::Object> meta);
  static v8::MaybeLocal<v8::Promise> ImportDynamically(
      v8::Local<v8::Context> context,
      v8::Local<v8::Data> host_defined_options,
      v8::Local<v8::Value> resource_name,
      v8::Local<v8::String> specifier,
      v8::Local<v8::FixedArray> import_assertions);
  static void InitializeImportMeta(v8::Local<v8::Context> context,
                                   v8::Local<v8::Module> module,
                                   v8::Local<v8::Object> meta);
  static v8::MaybeLocal<v8::Module> ResolveImport(
      v8::Local<v8::Context> context,
      v8::Local<v8::String> specifier,
      v8::Local<v8::FixedArray> import_assertions,
      v8::Local<v8::Module> referrer);
  static void OnImportEvaluated(
      const v8::FunctionCallbackInfo<v8::Value>& info);
  static void OnImportFailed(const v8::FunctionCallbackInfo<v8::Value>& info);
  static void OnModuleEvaluationFailed(
      const v8::FunctionCallbackInfo<v8::Value>& info);

  // Whether a worker's script may come from `url` (after redirects).
  bool IsWorkerScriptUrl(const std::string& url) const;

  // Fetching.
  void StartFetch(const std::string& url,
                  bool cors,
                  SubresourceCredentials credentials,
                  FetchCallback done);
  void OnFetchResponse(int fetch_id,
                       ipc::CallResult<SubresourceResponseRecord> result);
  void OnFetchBodyReadable(int fetch_id);
  void FinishFetch(int fetch_id, FetchResult result);

  // Classic scripts.
  // A new script the runner waits for (`element` null for one that has no
  // element, such as an imported module).
  PendingScript* AddPendingScript(DomElement* element);
  void LoadClassicScript(PendingScript* script, DomElement* element);
  void OnClassicScriptFetched(PendingScript* script, FetchResult result);
  void ExecuteScript(PendingScript* script);
  void OnScriptReady(PendingScript* script);
  void RunDeferredScripts();
  // Runs the inserted in-order scripts at the front that are ready.
  void RunInOrderScripts();
  // Runs the ready scripts at the front of `queue` in order (telling the
  // client each settled when `settle_each`); false when the runner went
  // while one ran.
  bool RunReadyScripts(std::deque<PendingScript*>* queue, bool settle_each);

  // Modules.
  ModuleRecord* RecordForModule(v8::Local<v8::Module> module);
  void FetchModule(const std::string& url, SubresourceCredentials credentials);
  void OnModuleFetched(const std::string& url, FetchResult result);
  // Compiles `source` as the module `key` (the URL, or a name of its own
  // for an inline module) whose URL is `url`; starts its imports' fetches.
  ModuleRecord* AddModule(const std::string& key,
                          const std::string& url,
                          const std::string& source,
                          SubresourceCredentials credentials);
  void CheckGraphs();
  // Links and evaluates the graph at `record`: the evaluation's promise, or
  // empty with `exception` set.
  v8::MaybeLocal<v8::Value> LinkAndEvaluate(ModuleRecord* record,
                                            v8::Local<v8::Value>* exception);
  void LoadModuleScript(PendingScript* script, DomElement* element);
  void RunModuleScript(PendingScript* script);
  void FinishDynamicImport(GraphWaiter* waiter);
  void ReportException(v8::Local<v8::Value> exception,
                       const std::string& fallback_source);

  v8::Isolate* const isolate_;
  ScriptRunnerClient* const client_;
  DomScriptContext* const main_world_;
  const std::string document_url_;
  const std::string document_origin_;
  ipc::Remote<SubresourceLoaderChannel>* const loader_;
  bool web_security_enabled_ = true;
  bool worker_scripts_ = false;
  std::string document_charset_;

  std::vector<std::unique_ptr<PendingScript>> scripts_;
  PendingScript* blocking_ = nullptr;
  std::deque<PendingScript*> deferred_;
  bool parsing_done_ = false;
  bool deferred_done_ = false;
  // Inserted scripts with async set to false, in insertion order.
  std::deque<PendingScript*> in_order_;
  int pending_ = 0;

  std::map<int, std::unique_ptr<Fetch>> fetches_;
  int last_fetch_id_ = 0;

  // Keyed by URL (inline modules by a name of their own).
  std::map<std::string, std::unique_ptr<ModuleRecord>> modules_;
  std::unordered_multimap<int, ModuleRecord*> modules_by_hash_;
  int inline_modules_ = 0;
  std::vector<std::unique_ptr<GraphWaiter>> graph_waiters_;

  WeakPtrFactory<ScriptRunner> weak_factory_{this};
};

}  // namespace engine

#endif  // ENGINE_CONTENT_RENDERER_SCRIPT_RUNNER_H_

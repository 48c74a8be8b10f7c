// WorkerGlobalScope: a dedicated worker's global on its own thread. It is
// a document-model context of the worker kind (DomScriptContext::
// CreateForWorker), so the page's own bindings run in it: the data classes,
// MessageChannel and ports, fetch and XMLHttpRequest, timers, console,
// events, navigator. This object is that context's DomWindowClient: the
// console and uncaught errors go to the window side, the fetch environment
// is the worker's own loader channel with the worker's URL and the
// document's origin (the same CORS checks as the page's).
//
// Its own members of the global: postMessage, close, importScripts
// (classic workers, loading on the worker's own channel with the worker's
// thread waiting; a TypeError in module workers), name and location
// (a WorkerLocation). A module worker's script and its static and dynamic
// imports load through a ScriptRunner of the context over the worker's
// loader (same origin, as for pages); a graph that does not load fires
// "error" at the page's Worker.
//
// Ownership: owned by its DedicatedWorkerThread. Threading: the worker's
// thread, with its isolate entered.
#ifndef ENGINE_CONTENT_RENDERER_DOM_WORKER_GLOBAL_H_
#define ENGINE_CONTENT_RENDERER_DOM_WORKER_GLOBAL_H_

#include <memory>
#include <string>

#include "engine/content/common/canonical_url.h"
#include "engine/content/interfaces/subresource_loader_channel.h"
#include "engine/content/renderer/dom_window_client.h"
#include "engine/content/renderer/dom_worker_thread.h"
#include "engine/content/renderer/script_runner_client.h"
#include "engine/ipc/remote.h"
#include "v8.h"

namespace engine {

class DomDocument;
class DomElement;
class DomScriptContext;
class ScriptRunner;

class WorkerGlobalScope final : public DomWindowClient,
                                public ScriptRunnerClient {
 public:
  WorkerGlobalScope(DedicatedWorkerThread* thread,
                    v8::Isolate* isolate,
                    WorkerStartParams params);
  WorkerGlobalScope(const WorkerGlobalScope&) = delete;
  WorkerGlobalScope& operator=(const WorkerGlobalScope&) = delete;
  ~WorkerGlobalScope() override;

  // Runs the classic script, or starts loading the module graph.
  void Start();
  // A message from the window side: "message" (or "messageerror") at the
  // global.
  void DeliverMessage(WorkerMessage message);

  DomScriptContext* script_context() const { return context_.get(); }

  // DomWindowClient:
  void AddConsoleMessage(ConsoleMessageLevel level,
                         std::string text,
                         int32_t line,
                         std::string source) override;
  void ReportUncaughtError(std::string text,
                           int32_t line,
                           int32_t column,
                           std::string source) override;
  ScriptDialogAnswer RunScriptDialog(ScriptDialogKind kind,
                                     const std::string& message,
                                     const std::string& default_prompt_text)
      override;
  const std::string& GetWindowName() const override;
  void SetWindowName(std::string name) override;
  const ScreenInfoRecord& GetScreenInfo() const override;
  void RequestMoveResize(const WindowRectRecord& bounds) override;
  bool IsHiddenAndThrottled() const override;
  DomFetchEnvironment GetFetchEnvironment() override;

  // ScriptRunnerClient (the worker's module graphs and dynamic imports):
  void RunClassicScript(DomElement* element,
                        const std::string& source,
                        const std::string& url) override;
  void FireScriptEvent(DomElement* element, const char* type) override;
  void DidRunScript() override;
  void AddScriptConsoleError(std::string text,
                             int line,
                             std::string source) override;
  void ResumeParser() override;
  void DidRunDeferredScripts() override;
  void DidSettleScriptLoad() override;
  std::string ScriptBaseUrl() const override;

 private:
  static WorkerGlobalScope* From(
      const v8::FunctionCallbackInfo<v8::Value>& info);
  static void PostMessageCallback(
      const v8::FunctionCallbackInfo<v8::Value>& info);
  static void CloseCallback(const v8::FunctionCallbackInfo<v8::Value>& info);
  static void ImportScriptsCallback(
      const v8::FunctionCallbackInfo<v8::Value>& info);

  void InstallMembers();
  void RunClassicScript(const std::string& source, const std::string& url);

  DedicatedWorkerThread* const thread_;
  v8::Isolate* const isolate_;
  const std::string url_;
  std::string source_;
  const bool module_;
  std::string name_;
  const std::string origin_;
  const CanonicalUrl document_url_;
  const bool web_security_enabled_;
  ScreenInfoRecord screen_;
  ipc::Remote<SubresourceLoaderChannel> loader_;
  scoped_refptr<DomDocument> document_;
  std::unique_ptr<DomScriptContext> context_;
  std::unique_ptr<ScriptRunner> modules_;
};

}  // namespace engine

#endif  // ENGINE_CONTENT_RENDERER_DOM_WORKER_GLOBAL_H_

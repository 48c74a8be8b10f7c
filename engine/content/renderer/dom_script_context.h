// DomScriptContext: a V8 context for one (document, world) pair with the
// document model bound into it: `window`, `self`, `document`, the event
// constructors, getComputedStyle, and wrappers for every node script reaches
// (one per node and world, see dom_wrapper_world.h). It owns the window's
// console, timers and uncaught-error reporting (dom_console.h, dom_timers.h,
// dom_uncaught_errors.h), which go with it; what they ask of the frame goes
// through its DomWindowClient. The frame makes one per world a page runs
// script in; tests make them directly.
//
// Embedder data of the context: slot 1 the execution-context kind
// (DomContextKind: window 0, dedicated worker 4), slot 2 the world id, slot 3 this object. Listeners and expandos live on
// the wrappers, so the collector sees script-to-tree cycles.
//
// Ownership: made and owned by the frame (or test, or a worker's global
// scope); holds its document. Must go before the isolate. Threading: the
// thread of its isolate (the renderer main thread, or a dedicated worker's),
// with the isolate entered and a handle scope open.
#ifndef ENGINE_CONTENT_RENDERER_DOM_SCRIPT_CONTEXT_H_
#define ENGINE_CONTENT_RENDERER_DOM_SCRIPT_CONTEXT_H_

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/content/renderer/dom_bindings.h"
#include "engine/content/renderer/dom_document.h"
#include "engine/content/renderer/dom_event.h"
#include "engine/content/renderer/dom_wrapper_world.h"
#include "v8.h"

namespace engine {

inline constexpr int kDomContextKindSlot = 1;
inline constexpr int kDomContextWorldSlot = 2;
inline constexpr int kDomContextSelfSlot = 3;

// What slot 1 holds: the kind of global the context has.
enum class DomContextKind : int {
  kWindow = 0,
  kDedicatedWorker = 4,
};

class CustomElementRegistry;
class DomConsole;
class DomMutationObservers;
class DomSlotChangeNotifier;
class DomTimers;
class DomUncaughtErrors;
class DomWindowClient;
class DomFetchLoads;
class DomResourceLoads;
class DomPageRequests;
class DomWorkers;
class DomWebSockets;

class DomScriptContext {
 public:
  // `window_proxy`, when given, is the global of a context that was
  // detached (the window's previous document): script holding it reaches
  // this context through it from now on.
  DomScriptContext(v8::Isolate* isolate,
                   scoped_refptr<DomDocument> document,
                   int world_id,
                   v8::Local<v8::Object> window_proxy = {});
  DomScriptContext(const DomScriptContext&) = delete;
  DomScriptContext& operator=(const DomScriptContext&) = delete;
  ~DomScriptContext();

  // A dedicated worker's context in the worker's own isolate: the worker's
  // global (DomBindingTemplates::MakeWorkerGlobalTemplate) with the data,
  // messaging, network, timer, console and event members, and none of the
  // window's. `document` is an empty document script never reaches; it
  // only gives the wrappers a world.
  static std::unique_ptr<DomScriptContext> CreateForWorker(
      v8::Isolate* isolate,
      scoped_refptr<DomDocument> document);

  DomContextKind kind() const { return kind_; }
  bool is_worker() const { return kind_ == DomContextKind::kDedicatedWorker; }

  // The DomScriptContext of a context made here, or null.
  static DomScriptContext* From(v8::Local<v8::Context> context);

  v8::Isolate* isolate() const { return isolate_; }
  v8::Local<v8::Context> context() const { return context_.Get(isolate_); }
  DomDocument* document() const { return document_.get(); }
  // Binds the context to the window's next document (a reused window keeps
  // its context, globals and listeners).
  void ReplaceDocument(scoped_refptr<DomDocument> document);
  DomWrapperWorld* world() { return &world_; }
  int world_id() const { return world_.id(); }

  // Runs a classic script in this context. True with the result as a string
  // in `output`; false with "Name: message" of what it threw.
  bool RunScript(std::string_view source, std::string* output);

  // The node's wrapper here, made on first use; null for a null node.
  v8::Local<v8::Value> Wrap(DomNode* node);
  // The node behind a wrapper of this context's kind, or null.
  static DomNode* Unwrap(v8::Local<v8::Value> value);
  // An event's wrapper here, made on first use.
  v8::Local<v8::Object> WrapEvent(DomEvent* event);
  static DomEvent* UnwrapEvent(v8::Local<v8::Value> value);
  // Makes `wrapper` (made by an event constructor) the event's wrapper here.
  void AdoptEventWrapper(DomEvent* event, v8::Local<v8::Object> wrapper);

  // Runs this world's listeners on the node (the window for null) for the
  // event's current phase; in world 0 also the element's on... attribute
  // (compiled on first use).
  void InvokeListeners(DomNode* node, DomEvent* event);

  // What scripts, listeners and handlers threw, "Name: message", in order
  // (each was reported as an uncaught error, see dom_uncaught_errors.h).
  const std::vector<std::string>& reported_errors() const {
    return reported_errors_;
  }
  // Reports `exception` as an uncaught error of this context.
  void ReportException(v8::Local<v8::Value> exception);
  void NoteReportedError(v8::Local<v8::Value> exception);

  // The frame's side of the window; null until set (and in tests).
  DomWindowClient* window_client() const { return window_client_; }
  void set_window_client(DomWindowClient* client) { window_client_ = client; }
  DomTimers* timers() const { return timers_.get(); }
  // The window's pending fetches, made on first use.
  DomFetchLoads* fetch_loads();
  // navigator, Notification and fullscreen requests, made on first use.
  DomPageRequests* page_requests();
  // The window's dedicated workers, made on first use.
  DomWorkers* workers();
  // The window's web sockets, made on first use.
  DomWebSockets* web_sockets();
  DomConsole* console() const { return console_.get(); }
  DomUncaughtErrors* uncaught_errors() const {
    return uncaught_errors_.get();
  }
  // `customElements` (main world only; null elsewhere) and the context's
  // MutationObservers.
  CustomElementRegistry* custom_elements() const {
    return custom_elements_.get();
  }
  DomMutationObservers* mutation_observers() const {
    return mutation_observers_.get();
  }

  const DomBindingTemplates& bindings() const;
  // The interface object of `which` in this context. The first time, the
  // prototypes on its chain get null fields: they have a wrapper's fields
  // but wrap nothing.
  v8::MaybeLocal<v8::Function> InterfaceObject(
      DomBindingTemplates::Interface which);

  // Wrappers of nodes this world made (tests: kept while connected).
  size_t wrapper_count() const { return world_.wrapper_count(); }

 private:
  struct EventLink;
  struct Templates;

  DomScriptContext(v8::Isolate* isolate,
                   scoped_refptr<DomDocument> document,
                   int world_id,
                   v8::Local<v8::Object> window_proxy,
                   DomContextKind kind);

  static void EventWeakCallback(const v8::WeakCallbackInfo<EventLink>& info);
  static void EventSecondPass(const v8::WeakCallbackInfo<EventLink>& info);
  // InterfaceObject's first-time work alone, for a wrapper about to be made
  // (making a wrapper instantiates its interface in the context).
  void PrepareInterface(DomBindingTemplates::Interface which);

  v8::Isolate* const isolate_;
  const DomContextKind kind_;
  scoped_refptr<DomDocument> document_;
  DomWrapperWorld world_;
  // Shared per isolate; `own_templates_` holds them when the isolate has no
  // binding data to keep them in.
  std::unique_ptr<Templates> own_templates_;
  Templates* templates_;
  // The interfaces whose objects InterfaceObject made ready, one bit each.
  uint64_t ready_interfaces_ = 0;
  v8::Global<v8::Context> context_;
  std::unordered_map<DomEvent*, std::unique_ptr<EventLink>> event_links_;
  std::vector<std::string> reported_errors_;
  DomWindowClient* window_client_ = nullptr;
  std::unique_ptr<DomTimers> timers_;
  std::unique_ptr<DomFetchLoads> fetch_loads_;
  std::unique_ptr<DomPageRequests> page_requests_;
  std::unique_ptr<DomWorkers> workers_;
  std::unique_ptr<DomWebSockets> web_sockets_;
  std::unique_ptr<DomConsole> console_;
  std::unique_ptr<DomUncaughtErrors> uncaught_errors_;
  std::unique_ptr<CustomElementRegistry> custom_elements_;
  std::unique_ptr<DomMutationObservers> mutation_observers_;
  std::unique_ptr<DomSlotChangeNotifier> slot_changes_;
  std::unique_ptr<DomResourceLoads> resource_loads_;
};

// Throws a DOMException-like Error (its `name` the exception's name).
void ThrowDomException(v8::Isolate* isolate, const DomStatus& status);

}  // namespace engine

#endif  // ENGINE_CONTENT_RENDERER_DOM_SCRIPT_CONTEXT_H_

// Uncaught errors of a window context: what a script, a timer, a listener or
// a queued microtask threw and nobody caught raises an ErrorEvent (message,
// filename, lineno, colno, error) at the context's window (window.onerror
// gets the five values; returning true cancels it) and, unless cancelled, an
// error on the page's console as "<message>" with the script's line and
// source. A rejected promise without a handler by the end of its task is
// reported on the console as "Uncaught (in promise) <what>" (no
// PromiseRejectionEvent is raised).
//
// Threading: the renderer main thread, with the isolate entered.
#ifndef ENGINE_CONTENT_RENDERER_DOM_UNCAUGHT_ERRORS_H_
#define ENGINE_CONTENT_RENDERER_DOM_UNCAUGHT_ERRORS_H_

#include <memory>
#include <vector>

#include "engine/base/ref_counted.h"
#include "engine/base/weak_ptr.h"
#include "v8.h"

namespace engine {

class DomEvent;
class DomScriptContext;

// A context's part: the error event running now, and the rejections still
// without a handler. Owned by its DomScriptContext.
class DomUncaughtErrors {
 public:
  explicit DomUncaughtErrors(DomScriptContext* context);
  DomUncaughtErrors(const DomUncaughtErrors&) = delete;
  DomUncaughtErrors& operator=(const DomUncaughtErrors&) = delete;
  ~DomUncaughtErrors();

  void Report(v8::Local<v8::Value> exception, v8::Local<v8::Message> message);
  void AddUnhandledRejection(v8::Local<v8::Promise> promise,
                             v8::Local<v8::Value> value);
  void RemoveUnhandledRejection(v8::Local<v8::Promise> promise);

 private:
  struct Rejection;

  void FlushUnhandledRejections();
  void FireRejectionHandled(std::unique_ptr<Rejection> rejection);

  DomScriptContext* const context_;
  bool dispatching_ = false;
  bool flush_posted_ = false;
  std::vector<std::unique_ptr<Rejection>> pending_;
  // Told as "unhandledrejection", held weakly: a handler added later is
  // told as "rejectionhandled".
  std::vector<std::unique_ptr<Rejection>> reported_;
  WeakPtrFactory<DomUncaughtErrors> weak_factory_{this};
};

// Reports `exception`; `message` may be empty (one is made from the
// exception). An error thrown while the error event runs goes to the console
// only.
void ReportUncaughtException(DomScriptContext* context,
                             v8::Local<v8::Value> exception,
                             v8::Local<v8::Message> message);

// Reports what `try_catch` caught, unless the script was terminated.
void ReportCaughtException(DomScriptContext* context,
                           const v8::TryCatch& try_catch);

// Makes the isolate tell unhandled promise rejections of document-model
// contexts (once per isolate, before any page script runs).
void TrackUnhandledPromiseRejections(v8::Isolate* isolate);

// ErrorEvent's members (message, filename, lineno, colno, error) on its
// interface, and its fields from a script's init dictionary.
void AddErrorEventMembers(v8::Isolate* isolate,
                          v8::Local<v8::FunctionTemplate> error_event);
void InitErrorEventFields(DomScriptContext* context,
                          DomEvent* event,
                          v8::Local<v8::Value> init);
// PromiseRejectionEvent's members (promise, reason), and its fields from a
// script's init dictionary: false with a TypeError thrown when it has no
// promise (dom_promise_rejection_event.cc).
void AddPromiseRejectionEventMembers(v8::Isolate* isolate,
                                     v8::Local<v8::FunctionTemplate> type);
bool InitPromiseRejectionEventFields(DomScriptContext* context,
                                     DomEvent* event,
                                     v8::Local<v8::Value> init);
// A trusted PromiseRejectionEvent of `type` for `promise` and `reason`.
scoped_refptr<DomEvent> MakePromiseRejectionEvent(
    DomScriptContext* context,
    const char* type,
    v8::Local<v8::Promise> promise,
    v8::Local<v8::Value> reason);

}  // namespace engine

#endif  // ENGINE_CONTENT_RENDERER_DOM_UNCAUGHT_ERRORS_H_

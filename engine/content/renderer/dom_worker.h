// Dedicated workers of a window: `new Worker(url, {type, name})` of the
// document's origin (a file: document's workers run files). A classic
// worker's script is fetched through the document's loader (destination
// worker: the main process refuses other origins), then run on a
// DedicatedWorkerThread; a module worker loads its graph on that thread.
// Each worker gets its own channel to the document's loads
// (SubresourceLoaderChannel.BindWorkerLoader). Worker has postMessage
// (structured clone; array buffers and message ports transferred),
// terminate, onmessage, onmessageerror, onerror and the event-target
// members.
//
// A renderer runs at most kMaxDedicatedWorkers workers at once (started
// and not yet ended); one more throws a QuotaExceededError. Workers end
// with terminate(), their own close(), or the document that made them:
// a window that goes on with its next document (its context reused) ends
// the workers of the one before, as a released context does.
//
// Ownership: one DomWorkers per window context, owned by its
// DomScriptContext; it owns the context's workers. Threading: the
// renderer main thread.
#ifndef ENGINE_CONTENT_RENDERER_DOM_WORKER_H_
#define ENGINE_CONTENT_RENDERER_DOM_WORKER_H_

#include <map>
#include <memory>

#include "v8.h"

namespace engine {

class DomScriptContext;
class DomWorker;

inline constexpr int kMaxDedicatedWorkers = 16;

class DomWorkers {
 public:
  explicit DomWorkers(DomScriptContext* context);
  DomWorkers(const DomWorkers&) = delete;
  DomWorkers& operator=(const DomWorkers&) = delete;
  // Terminates the context's workers.
  ~DomWorkers();

  // Adds Worker to a window's global template.
  static void AddWindowMembers(v8::Isolate* isolate,
                               v8::Local<v8::ObjectTemplate> global);

  DomScriptContext* context() const { return context_; }
  // The worker behind a Worker object of this context, or null.
  DomWorker* Find(v8::Local<v8::Object> wrapper);
  DomWorker* Add(std::unique_ptr<DomWorker> worker);
  // Ends every worker of the context's document (threads joined); their
  // Worker objects stay and do nothing.
  void EndWithDocument();

 private:
  DomScriptContext* const context_;
  std::map<int, std::unique_ptr<DomWorker>> workers_;
  int last_id_ = 0;
};

}  // namespace engine

#endif  // ENGINE_CONTENT_RENDERER_DOM_WORKER_H_

// WorkerNodeIntegration: Node.js in a dedicated worker of a renderer that is
// not sandboxed, for pages that ask for Node in their workers. Each such
// worker thread has one, in a thread-local slot: its own Node integration
// (kind worker: an event loop of its own, driven from the worker's task loop
// by its own polling thread), its own process bindings and the worker
// context's Node environment.
//
// The renderer client starts it when the worker's script is ready to run and
// stops it before the worker's context is destroyed (terminate(), close(),
// process.exit, the end of the page's document). process.exit() in the
// worker ends that worker alone, as close() does; the page's Worker hears an
// "error" for a code other than 0.
//
// Ownership: the slot owns the thread's object; a thread that ends with one
// still there frees it with the slot. Threading: the worker's thread only.
#ifndef RENDERER_WORKER_NODE_INTEGRATION_H_
#define RENDERER_WORKER_NODE_INTEGRATION_H_

#include <memory>
#include <vector>

#include "v8.h"

namespace vornelle {

class NodeEnvironment;
class NodeIntegration;
class ProcessBindings;

class WorkerNodeIntegration {
 public:
  WorkerNodeIntegration(const WorkerNodeIntegration&) = delete;
  WorkerNodeIntegration& operator=(const WorkerNodeIntegration&) = delete;
  // Drops the environments (newest first), then the process bindings, then
  // the Node integration.
  ~WorkerNodeIntegration();

  // The calling thread's object, or null.
  static WorkerNodeIntegration* GetCurrent();
  // A new object for the calling thread, in its slot (an object already
  // there is destroyed first).
  static WorkerNodeIntegration* Create();

  // Gives the worker's `context` its Node environment and starts driving
  // the loop. Without a Node platform on this thread, or when Node cannot
  // make the environment (logged), the worker runs without Node.
  void Start(v8::Local<v8::Context> context);
  // Emits "exit" on the context's environment, frees it and destroys the
  // thread's object: GetCurrent() is null afterwards. `this` is gone when
  // it returns.
  void Stop(v8::Local<v8::Context> context);

 private:
  WorkerNodeIntegration();

  std::unique_ptr<NodeIntegration> node_integration_;
  std::unique_ptr<ProcessBindings> process_bindings_;
  // Sorted by address, no duplicates.
  std::vector<std::shared_ptr<NodeEnvironment>> environments_;
};

}  // namespace vornelle

#endif  // RENDERER_WORKER_NODE_INTEGRATION_H_

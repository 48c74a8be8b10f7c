// ProcessBindings: the runtime's members on Node's process object, and the
// tick-processing requests of the Node environments of one Node integration.
#ifndef COMMON_API_PROCESS_BINDINGS_H_
#define COMMON_API_PROCESS_BINDINGS_H_

#include <functional>
#include <list>
#include <memory>

#include "engine/base/weak_ptr.h"
#include "v8.h"

struct uv_async_s;
struct uv_loop_s;

namespace engine {
class ProcessMetrics;
}

namespace node {
class Environment;
}

namespace vornelle {

// One per Node integration, created right after it with its libuv loop and
// used only on that integration's thread (which also runs the loop). Every
// Node environment the integration creates is bound with BindTo(); an owner
// whose environments can die before it (renderer script contexts, workers)
// calls RemoveEnvironment() first, so that a pass never touches a dead one.
class ProcessBindings {
 public:
  // Gives the CPU-usage member its sampler; null once the sampler is gone (the
  // member then reports no CPU time).
  using MetricsGetter = std::function<engine::ProcessMetrics*()>;

  explicit ProcessBindings(uv_loop_s* loop);
  ProcessBindings(const ProcessBindings&) = delete;
  ProcessBindings& operator=(const ProcessBindings&) = delete;
  virtual ~ProcessBindings();

  // Installs the common members (BindCommonMembers with this object's
  // sampler), then takeHeapSnapshot(path) and queueTickFlush() on `process`.
  void BindTo(v8::Isolate* isolate, v8::Local<v8::Object> process);

  // Drops the environment's pending request, if any (also during a pass).
  void RemoveEnvironment(node::Environment* environment);

  // The information members of every process kind, on `target`, in order:
  // crash, hang, getCreationTime, getHeapStatistics, getCppgcHeapTotals,
  // getProcessMemoryInfo (main process only), getSystemMemoryInfo,
  // getSystemVersion, getCPUUsage. `metrics` is not owned and must outlive the
  // members (the sandboxed renderer's form, without a ProcessBindings).
  static void BindCommonMembers(v8::Isolate* isolate,
                                v8::Local<v8::Object> target,
                                engine::ProcessMetrics* metrics);
  static void BindCommonMembers(v8::Isolate* isolate,
                                v8::Local<v8::Object> target,
                                MetricsGetter metrics);

  // Environments waiting for the next pass, for tests.
  size_t pending_count_for_testing() const { return pending_.size(); }

 private:
  struct PendingEnvironment {
    node::Environment* environment;  // Null once removed during a pass.
    v8::Isolate* isolate;
    // The context the request came from: Node's public interface cannot give
    // an environment's context, so the pass enters this one.
    v8::Global<v8::Context> context;
  };

  static void OnTickAsync(uv_async_s* handle);

  void RequestTickProcessing(v8::Isolate* isolate);
  void ProcessPendingTicks();

  // Owned; handed to libuv's close callback, which frees it, on destruction.
  uv_async_s* async_handle_;
  std::list<PendingEnvironment> pending_;
  bool in_pass_ = false;
  std::unique_ptr<engine::ProcessMetrics> metrics_;
  engine::WeakPtrFactory<ProcessBindings> weak_factory_{this};
};

}  // namespace vornelle

#endif  // COMMON_API_PROCESS_BINDINGS_H_

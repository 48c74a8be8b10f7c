// ParentPort: a utility process's end of the port pipe towards the main
// process's utility-process object, and its built-in module. The script sees
// it as require('vornelle').parentPort, an EventEmitter made by the utility
// bundle, which hands it to setEmitter(); messages then arrive on it as
// "message" events ({data, ports}).
//
// Ownership: one process-wide object, made on first use and owned by nobody
// but the process-wide pointer: the script holds no reference that could
// delete it. The script environment's at-exit cleanup deletes it, and the
// destructor clears the pointer, so a later Get() makes a fresh one instead of
// reaching a deleted one.
//
// Threading: the utility process's main thread (the isolate's thread).
#ifndef UTILITY_PARENT_PORT_H_
#define UTILITY_PARENT_PORT_H_

#include <memory>

#include "common/api/port_connector.h"
#include "common/at_exit_cleanup_base.h"
#include "engine/ipc/scoped_endpoint.h"
#include "v8.h"

namespace vornelle {

inline constexpr char kParentPortModuleName[] = "vornelle_parent_port";

class ParentPort : public AtExitCleanupBase, public PortConnector::Delegate {
 public:
  // The process's parent port, made when there is none.
  static ParentPort* Get();
  // The process's parent port, or null.
  static ParentPort* GetIfExists();

  ParentPort(const ParentPort&) = delete;
  ParentPort& operator=(const ParentPort&) = delete;
  ~ParentPort() override;

  // Connects the port to `end` (replacing an earlier connection), paused.
  // Nothing happens once the port has been closed.
  void Initialize(engine::ipc::ScopedEndpoint end);
  // Closes the pipe for good; posting, start and pause do nothing afterwards.
  void Close();

  bool is_connected() const { return connector_ && connector_->is_open(); }

  // The script's members (the module's functions).
  void SetEmitter(v8::Isolate* isolate, v8::Local<v8::Object> emitter);
  void PostMessage(v8::Isolate* isolate,
                   v8::MaybeLocal<v8::Value> message,
                   v8::MaybeLocal<v8::Value> transfer);
  void Start();
  void Pause();

 private:
  ParentPort();

  // PortConnector::Delegate:
  void OnPortMessage(PortMessageRecord message) override;
  void OnPortPipeClosed() override;

  bool closed_ = false;
  std::unique_ptr<PortConnector> connector_;
  v8::Isolate* isolate_ = nullptr;
  v8::Global<v8::Object> emitter_;
  // The emitter's creation context, looked up once.
  v8::Global<v8::Context> emitter_context_;
};

// Initialiser of the built-in module (utility processes): setEmitter(object),
// postMessage(message[, transfer]), start(), pause().
void InitializeParentPortModule(v8::Local<v8::Object> exports,
                                v8::Local<v8::Value> module,
                                v8::Local<v8::Context> context,
                                void* priv);

}  // namespace vornelle

#endif  // UTILITY_PARENT_PORT_H_

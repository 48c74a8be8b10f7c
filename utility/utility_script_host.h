// UtilityScriptHost: the Node service of a utility process. On the main
// process's start message it brings up a script environment and Node for the
// utility kind, connects the parent port to the message's port pipe and runs
// the application's script through the utility bundle. When the script exits
// (process.exit, the end of its work, an uncaught exception) the service
// closes its end with the exit code and kUtilityScriptExitReason, then ends
// the process with that code.
//
// Ownership: made by the utility client's factory when the main process binds
// the service, and owned by the client, which destroys it once the script has
// exited (Node's teardown needs the main thread's executor, which ends with
// the utility main). Threading: the process's main thread;
// Node's loop is driven from there by the integration's polling thread.
#ifndef UTILITY_UTILITY_SCRIPT_HOST_H_
#define UTILITY_UTILITY_SCRIPT_HOST_H_

#include <memory>

#include "common/api/utility_script_service.h"
#include "engine/base/callback.h"
#include "engine/ipc/pending_receiver.h"
#include "engine/ipc/receiver.h"

namespace vornelle {

class JsEnvironment;
class NodeEnvironment;
class NodeIntegration;
class ProcessBindings;

class UtilityScriptHost {
 public:
  // `exited` runs, from a task of its own, once the script has exited and
  // the service has told the main process; the owner then destroys the host
  // and ends the process with the code.
  UtilityScriptHost(engine::ipc::PendingReceiver<UtilityScriptService> receiver,
                    engine::OnceCallback<void(int code)> exited);
  UtilityScriptHost(const UtilityScriptHost&) = delete;
  UtilityScriptHost& operator=(const UtilityScriptHost&) = delete;
  // Stops Node when the script has not exited by itself.
  ~UtilityScriptHost();

 private:
  void Start(UtilityScriptStartParams params);
  // Node's process-exit handler: the script asked to exit with `code`.
  void OnProcessExit(int code);
  // Stops the Node environment, once; `terminate_script` also ends the
  // script that runs (the exit request's own stack).
  void StopNode(bool terminate_script);

  engine::ipc::Receiver<UtilityScriptService> receiver_;
  engine::OnceCallback<void(int code)> exited_;
  bool exiting_ = false;
  bool node_stopped_ = false;
  std::unique_ptr<NodeIntegration> node_integration_;
  std::unique_ptr<ProcessBindings> process_bindings_;
  std::unique_ptr<JsEnvironment> js_environment_;
  std::shared_ptr<NodeEnvironment> node_environment_;
};

}  // namespace vornelle

#endif  // UTILITY_UTILITY_SCRIPT_HOST_H_

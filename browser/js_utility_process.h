// JsUtilityProcess: what the main process's shutdown knows of the
// script-facing utility-process objects (browser/api/utility_process_object.h):
// the process-wide registry by process id and the shutdown call.
#ifndef BROWSER_JS_UTILITY_PROCESS_H_
#define BROWSER_JS_UTILITY_PROCESS_H_

#include <sys/types.h>

namespace vornelle {

// UI thread.
class JsUtilityProcess {
 public:
  // The object of the running utility process `pid`, or null.
  static JsUtilityProcess* FromProcessId(pid_t pid);

  JsUtilityProcess(const JsUtilityProcess&) = delete;
  JsUtilityProcess& operator=(const JsUtilityProcess&) = delete;

  // Ends the object's hold on its process, which reports `exit_code` to its
  // script as the process's end.
  virtual void Shutdown(int exit_code) = 0;

 protected:
  JsUtilityProcess();
  // Leaves the registry.
  virtual ~JsUtilityProcess();

  // Enters the object under `pid` (once its process runs) and takes it out
  // again (once the process has ended).
  void RegisterProcessId(pid_t pid);
  void UnregisterProcessId();

 private:
  pid_t registered_pid_ = 0;
};

}  // namespace vornelle

#endif  // BROWSER_JS_UTILITY_PROCESS_H_

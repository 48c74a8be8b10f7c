// JsUtilityProcess: the script-facing object of a utility process the
// application started (its messages and its end, once utility processes run
// scripts; none exists yet, so lookups find nothing).
#ifndef BROWSER_JS_UTILITY_PROCESS_H_
#define BROWSER_JS_UTILITY_PROCESS_H_

#include <sys/types.h>

namespace vornelle {

// UI thread.
class JsUtilityProcess {
 public:
  // The object of the utility process `pid`, or null.
  static JsUtilityProcess* FromProcessId(pid_t pid);

  JsUtilityProcess(const JsUtilityProcess&) = delete;
  JsUtilityProcess& operator=(const JsUtilityProcess&) = delete;

  // Ends the process, which reports `exit_code` to its script.
  void Shutdown(int exit_code);

 private:
  JsUtilityProcess() = default;
};

}  // namespace vornelle

#endif  // BROWSER_JS_UTILITY_PROCESS_H_

// Lookup of the script-facing utility-process objects (none exist yet).
#include "browser/js_utility_process.h"

namespace vornelle {

// static
JsUtilityProcess* JsUtilityProcess::FromProcessId(pid_t pid) {
  return nullptr;
}

void JsUtilityProcess::Shutdown(int exit_code) {}

}  // namespace vornelle

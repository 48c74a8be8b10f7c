// The registry of the script-facing utility-process objects by process id.
#include "browser/js_utility_process.h"

#include <unordered_map>

#include "engine/base/no_destructor.h"

namespace vornelle {

namespace {

// Process ids of running utility processes to their objects; UI thread only.
std::unordered_map<pid_t, JsUtilityProcess*>& Registry() {
  static engine::NoDestructor<std::unordered_map<pid_t, JsUtilityProcess*>>
      registry;
  return *registry;
}

}  // namespace

// static
JsUtilityProcess* JsUtilityProcess::FromProcessId(pid_t pid) {
  auto it = Registry().find(pid);
  return it == Registry().end() ? nullptr : it->second;
}

JsUtilityProcess::JsUtilityProcess() = default;

JsUtilityProcess::~JsUtilityProcess() {
  UnregisterProcessId();
}

void JsUtilityProcess::RegisterProcessId(pid_t pid) {
  UnregisterProcessId();
  if (pid <= 0)
    return;
  registered_pid_ = pid;
  Registry()[pid] = this;
}

void JsUtilityProcess::UnregisterProcessId() {
  if (registered_pid_ == 0)
    return;
  auto it = Registry().find(registered_pid_);
  if (it != Registry().end() && it->second == this)
    Registry().erase(it);
  registered_pid_ = 0;
}

}  // namespace vornelle

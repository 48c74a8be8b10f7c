// The slot of the start-up layer's hooks.
#include "browser/app_process_hooks.h"

#include "engine/base/process_wide.h"

namespace vornelle {
namespace {

engine::HookSlot<const AppProcessHooks> g_hooks;

}  // namespace

void SetAppProcessHooks(const AppProcessHooks* hooks) {
  g_hooks.Install(hooks);
}

const AppProcessHooks* GetAppProcessHooks() {
  return g_hooks.Get();
}

}  // namespace vornelle

// The installed lifecycle hooks and the answers of a process without an
// application.
#include "common/api/app_lifecycle_hooks.h"

#include <atomic>

#include "common/api/application_identity.h"
#include "engine/base/no_destructor.h"
#include "engine/base/process_wide.h"

namespace vornelle {

namespace {

// Keeps one process-wide pointer to the lifecycle object and answers with built-in defaults while
// none is installed. GetAppLifecycleHooks() consults the slot on each call, so an install or a
// clear shows at the next lookup, while a reference obtained earlier stays bound to its object.
// The default looks up the name and version overrides each time it is asked, so later changes to
// them are seen.
class DefaultLifecycleHooks : public AppLifecycleHooks {
 public:
  std::string GetName() const override { return GetApplicationName(); }
  std::string GetVersion() const override { return GetApplicationVersion(); }
  bool IsReady() const override { return false; }
  std::string GetApplicationLocale() const override { return std::string(); }
};

engine::HookSlot<const AppLifecycleHooks> g_installed_hooks;

}  // namespace

void SetAppLifecycleHooks(const AppLifecycleHooks* hooks) {
  g_installed_hooks.Install(hooks);
}

const AppLifecycleHooks& GetAppLifecycleHooks() {
  static const engine::NoDestructor<DefaultLifecycleHooks> default_hooks;
  // Read once into a local, so the null test and the dereference use the same pointer even if the
  // slot changes in between.
  const AppLifecycleHooks* hooks = g_installed_hooks.Get();
  return hooks ? *hooks : *default_hooks;
}

}  // namespace vornelle

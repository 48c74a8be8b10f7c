// The installed lifecycle hooks and the answers of a process without an
// application.
#include "common/api/app_lifecycle_hooks.h"

#include <atomic>

#include "common/api/application_identity.h"
#include "engine/base/no_destructor.h"

namespace vornelle {

namespace {

class DefaultLifecycleHooks : public AppLifecycleHooks {
 public:
  std::string GetName() const override { return GetApplicationName(); }
  std::string GetVersion() const override { return GetApplicationVersion(); }
  bool IsReady() const override { return false; }
  std::string GetApplicationLocale() const override { return std::string(); }
};

std::atomic<const AppLifecycleHooks*> g_installed_hooks{nullptr};

}  // namespace

void SetAppLifecycleHooks(const AppLifecycleHooks* hooks) {
  g_installed_hooks.store(hooks, std::memory_order_release);
}

const AppLifecycleHooks& GetAppLifecycleHooks() {
  static const engine::NoDestructor<DefaultLifecycleHooks> default_hooks;
  const AppLifecycleHooks* hooks =
      g_installed_hooks.load(std::memory_order_acquire);
  return hooks ? *hooks : *default_hooks;
}

}  // namespace vornelle

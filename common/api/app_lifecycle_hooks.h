// What the common modules ask of the application lifecycle (name, version,
// readiness, interface locale). The main process's lifecycle object installs
// itself here; until then, and in processes without an application, the
// answers are those of a process without one.
#ifndef COMMON_API_APP_LIFECYCLE_HOOKS_H_
#define COMMON_API_APP_LIFECYCLE_HOOKS_H_

#include <string>

namespace vornelle {

class AppLifecycleHooks {
 public:
  // The application's name: the name override when set, else the product name.
  virtual std::string GetName() const = 0;
  // Likewise the version override, else the build's version.
  virtual std::string GetVersion() const = 0;
  // True once the application has finished launching; stays true.
  virtual bool IsReady() const = 0;
  // The locale of the application's user interface ("" when unknown).
  virtual std::string GetApplicationLocale() const = 0;

 protected:
  virtual ~AppLifecycleHooks() = default;
};

// `hooks` is not owned and must outlive its installation; null restores the
// default answers. Install and clear on the main thread before and after the
// threads that read it run (the pointer itself is read atomically).
void SetAppLifecycleHooks(const AppLifecycleHooks* hooks);

// The installed hooks, or the process-wide default: the overrides of
// application_identity.h, else the build's product name and version; never
// ready; no locale.
const AppLifecycleHooks& GetAppLifecycleHooks();

}  // namespace vornelle

#endif  // COMMON_API_APP_LIFECYCLE_HOOKS_H_

// What the Node integration needs to know about the application's lifecycle
// before the lifecycle object exists: whether the application is shutting
// down. The main road installs the real answer; until then it is "no".
#ifndef COMMON_APP_LIFECYCLE_PROBE_H_
#define COMMON_APP_LIFECYCLE_PROBE_H_

namespace vornelle {

// Implemented by the application lifecycle object of the main process.
class AppLifecycleProbe {
 public:
  virtual bool IsShuttingDown() const = 0;

 protected:
  virtual ~AppLifecycleProbe() = default;
};

// `probe` is not owned and must stay alive until it is replaced or cleared
// (pass null). The UI thread.
void SetAppLifecycleProbe(const AppLifecycleProbe* probe);

// The installed probe's answer; false while none is installed.
bool IsAppShuttingDown();

}  // namespace vornelle

#endif  // COMMON_APP_LIFECYCLE_PROBE_H_

// Whether and how the application starts when the user logs in: the record
// the application object's getter returns and its setter takes. The lifecycle
// code gives the flags their meaning and the desktop integration fills the
// entries; this is the form the converters need.
#ifndef VORNELLE_COMMON_RECORD_CONVERTERS_STARTUP_LAUNCH_SETTINGS_H_
#define VORNELLE_COMMON_RECORD_CONVERTERS_STARTUP_LAUNCH_SETTINGS_H_

#include <string>
#include <vector>

namespace vornelle {

// One start-up registration found on the system.
struct StartupLaunchEntry {
  std::u16string name;
  std::u16string path;
  // The registration's scope (for instance the user or the machine).
  std::u16string scope;
  std::vector<std::u16string> args;
  bool enabled = true;
};

struct StartupLaunchSettings {
  StartupLaunchSettings();
  ~StartupLaunchSettings();
  StartupLaunchSettings(const StartupLaunchSettings&);
  StartupLaunchSettings& operator=(const StartupLaunchSettings&);
  StartupLaunchSettings(StartupLaunchSettings&&) noexcept;
  StartupLaunchSettings& operator=(StartupLaunchSettings&&) noexcept;

  bool open_at_login = false;
  bool open_as_hidden = false;
  // Set by the integration when it reports the settings.
  bool restore_state = false;
  bool was_opened_at_login = false;
  bool was_opened_as_hidden = false;
  // The executable and arguments of the registration to read or write.
  std::u16string path;
  std::vector<std::u16string> args;
  bool enabled = true;
  std::u16string name;
  bool executable_will_launch_at_login = false;
  std::vector<StartupLaunchEntry> launch_items;
};

}  // namespace vornelle

#endif  // VORNELLE_COMMON_RECORD_CONVERTERS_STARTUP_LAUNCH_SETTINGS_H_

// Whether the running application is packaged (shipped under its own
// executable name) rather than run by the runtime's own executable.
#ifndef COMMON_PACKAGED_APP_H_
#define COMMON_PACKAGED_APP_H_

#include <optional>
#include <string_view>

namespace vornelle {

// Marks the application as packaged whatever the executable is called.
inline constexpr char kForcePackagedVariable[] = "VORNELLE_FORCE_IS_PACKAGED";

// True when kForcePackagedVariable is set (any value); otherwise true unless
// the lower-cased file name of the running executable is "vornelle". Any
// thread.
bool IsPackagedApp();

// The answer for an executable file name and the variable's presence.
bool IsPackagedAppFor(std::string_view executable_name,
                      bool force_variable_set);

// Makes IsPackagedApp() answer `packaged` while it lives (test binaries have
// other names than the runtime's). Not nestable; the test's main thread.
class ScopedPackagedAppForTesting {
 public:
  explicit ScopedPackagedAppForTesting(bool packaged);
  ScopedPackagedAppForTesting(const ScopedPackagedAppForTesting&) = delete;
  ScopedPackagedAppForTesting& operator=(const ScopedPackagedAppForTesting&) =
      delete;
  ~ScopedPackagedAppForTesting();

 private:
  std::optional<bool> previous_;
};

}  // namespace vornelle

#endif  // COMMON_PACKAGED_APP_H_

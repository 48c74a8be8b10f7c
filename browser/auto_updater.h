// AutoUpdater: the platform's application updater. On Linux it is thin: it
// keeps the delegate the auto-updater script object registers and the feed
// address script sets, cannot check for updates itself, and its install does
// nothing. Its notifications reach the delegate from whatever drives it (a
// test updater, or a later platform one).
#ifndef BROWSER_AUTO_UPDATER_H_
#define BROWSER_AUTO_UPDATER_H_

#include <string>

#include "engine/base/time.h"

namespace vornelle {

// What the update operations tell; the auto-updater script object
// implements it. UI thread.
class AutoUpdaterDelegate {
 public:
  virtual void OnErrorMessage(const std::string& message) {}
  virtual void OnErrorDetails(const std::string& message,
                              int code,
                              const std::string& domain) {}
  virtual void OnCheckingForUpdate() {}
  virtual void OnUpdateAvailable() {}
  virtual void OnUpdateNotAvailable() {}
  virtual void OnUpdateReady(const std::string& release_notes,
                             const std::string& release_name,
                             engine::Time release_date,
                             const std::string& update_url) {}

 protected:
  virtual ~AutoUpdaterDelegate() = default;
};

// The text the Linux updater reports when asked to check.
inline constexpr char kUpdatesUnsupportedError[] =
    "This platform's updater cannot check for updates";

// UI thread of the main process.
class AutoUpdater {
 public:
  AutoUpdater() = delete;

  // Stores |delegate| (not owned), replacing whatever was stored; null
  // empties the slot, whoever was registered. The auto-updater script object
  // stores itself when constructed and null when destroyed.
  static void SetDelegate(AutoUpdaterDelegate* delegate);
  static AutoUpdaterDelegate* GetDelegate();

  static void SetFeedUrl(const std::string& url);
  static std::string GetFeedUrl();
  // Linux: tells the delegate that checking is not supported.
  static void CheckForUpdates();
  // Linux: installs nothing; counts the calls (for tests).
  static void InstallUpdate();
  static int install_count_for_testing();
  static void ResetForTesting();
};

}  // namespace vornelle

#endif  // BROWSER_AUTO_UPDATER_H_

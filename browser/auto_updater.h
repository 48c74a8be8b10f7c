// AutoUpdater: the process-wide slot of the updater delegate, the object the
// platform's update operations report to.
#ifndef BROWSER_AUTO_UPDATER_H_
#define BROWSER_AUTO_UPDATER_H_

namespace vornelle {

// What the update operations tell; the auto-updater script object implements
// it. No operation reports yet: platform updates come with that object.
class AutoUpdaterDelegate {
 protected:
  virtual ~AutoUpdaterDelegate() = default;
};

// UI thread of the main process.
class AutoUpdater {
 public:
  AutoUpdater() = delete;

  // Stores |delegate| (not owned), replacing whatever was stored; null
  // empties the slot, whoever was registered. The auto-updater script object
  // stores itself when constructed and null when destroyed.
  static void SetDelegate(AutoUpdaterDelegate* delegate);
  static AutoUpdaterDelegate* GetDelegate();
};

}  // namespace vornelle

#endif  // BROWSER_AUTO_UPDATER_H_

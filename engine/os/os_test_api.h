// OsTestApi: what tests read of the headless desktop (the window table, the
// message log with nesting depth, the registry) and what they fire (user
// actions, input, injected failures), in one place.
#ifndef ENGINE_OS_OS_TEST_API_H_
#define ENGINE_OS_OS_TEST_API_H_

#include <string>
#include <vector>

#include "engine/os/os_failure_injection.h"
#include "engine/os/os_input_simulator.h"
#include "engine/os/os_user_actions.h"
#include "engine/os/os_window_table.h"

namespace engine {

class OsRegistry;

// Does not own the table or the registry (which may be null); both must
// outlive it. UI thread.
class OsTestApi {
 public:
  explicit OsTestApi(OsWindowTable* table, OsRegistry* registry = nullptr);
  OsTestApi(const OsTestApi&) = delete;
  OsTestApi& operator=(const OsTestApi&) = delete;

  // Every window: class, styles, bounds, show state, owner, parent,
  // z-order, focus and activation (OsWindowTable::Snapshot's order).
  std::vector<OsWindowInfo> Windows() const;
  // The same as text, one line per window, for failure messages:
  // "0x10000 VornelleWindow style=0x10CF0000 ex=0x0 bounds=100,100 800x600
  //  shown normal owner=0x0 parent=0x0 z=0 active focused".
  std::string DescribeWindows() const;

  // The message log: starts empty when enabled.
  void StartMessageLog();
  std::vector<OsLoggedMessage> TakeMessageLog();
  // "WM_SIZE@1" entries of one window since the last take.
  std::vector<std::string> TakeMessageSequence(OsWindowHandle window);

  OsUserActions& user_actions() { return user_actions_; }
  OsInputSimulator& input() { return input_; }

  // Makes the next `times` calls of `call` fail (OsFailureInjector::kAlways
  // for all of them); registry calls fail only when the registry was made
  // with this table's injector.
  void InjectFailure(OsFailingCall call, int times = 1);
  void ClearFailures();

  // Both hives as the registry file holds them; empty without a registry.
  std::string RegistryJson() const;

 private:
  OsWindowTable* const table_;
  OsRegistry* const registry_;
  OsUserActions user_actions_;
  OsInputSimulator input_;
};

}  // namespace engine

#endif  // ENGINE_OS_OS_TEST_API_H_

// The updater delegate slot.
#include "browser/auto_updater.h"

#include "engine/base/process_wide.h"

namespace vornelle {
namespace {

engine::HookSlot<AutoUpdaterDelegate> g_delegate;

}  // namespace

// static
void AutoUpdater::SetDelegate(AutoUpdaterDelegate* delegate) {
  g_delegate.Install(delegate);
}

// static
AutoUpdaterDelegate* AutoUpdater::GetDelegate() {
  return g_delegate.Get();
}

}  // namespace vornelle

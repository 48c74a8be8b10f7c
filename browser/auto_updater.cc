// The updater delegate slot.
#include "browser/auto_updater.h"

namespace vornelle {
namespace {

AutoUpdaterDelegate* g_delegate = nullptr;

}  // namespace

// static
void AutoUpdater::SetDelegate(AutoUpdaterDelegate* delegate) {
  g_delegate = delegate;
}

// static
AutoUpdaterDelegate* AutoUpdater::GetDelegate() {
  return g_delegate;
}

}  // namespace vornelle

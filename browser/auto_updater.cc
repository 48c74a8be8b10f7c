// The thin Linux updater: the delegate slot, the feed address, and an
// install that does nothing.
#include "browser/auto_updater.h"

#include "engine/base/no_destructor.h"
#include "engine/base/process_wide.h"

namespace vornelle {
namespace {

engine::HookSlot<AutoUpdaterDelegate> g_delegate;
int g_install_count = 0;

std::string& FeedUrl() {
  static engine::NoDestructor<std::string> url;
  return *url;
}

}  // namespace

// static
void AutoUpdater::SetDelegate(AutoUpdaterDelegate* delegate) {
  g_delegate.Install(delegate);
}

// static
AutoUpdaterDelegate* AutoUpdater::GetDelegate() {
  return g_delegate.Get();
}

// static
void AutoUpdater::SetFeedUrl(const std::string& url) {
  FeedUrl() = url;
}

// static
std::string AutoUpdater::GetFeedUrl() {
  return FeedUrl();
}

// static
void AutoUpdater::CheckForUpdates() {
  if (AutoUpdaterDelegate* delegate = GetDelegate())
    delegate->OnErrorMessage(kUpdatesUnsupportedError);
}

// static
void AutoUpdater::InstallUpdate() {
  ++g_install_count;
}

// static
int AutoUpdater::install_count_for_testing() {
  return g_install_count;
}

// static
void AutoUpdater::ResetForTesting() {
  g_install_count = 0;
  FeedUrl().clear();
}

}  // namespace vornelle

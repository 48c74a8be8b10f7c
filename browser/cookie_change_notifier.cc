// Forwarding of a browser context's cookie changes.
#include "browser/cookie_change_notifier.h"

#include <utility>

#include "engine/base/bind.h"
#include "engine/content/browser/browser_context.h"
#include "engine/content/browser/storage_partition.h"

namespace vornelle {

// Relays cookie changes from the default storage partition's cookie manager to a callback list.
// When the connection drops, OnConnectionError goes back through StartListening, while the
// callbacks stay registered.
CookieChangeNotifier::CookieChangeNotifier(engine::BrowserContext* context)
    : context_(context) {
  StartListening();
}

CookieChangeNotifier::~CookieChangeNotifier() {
  registration_.reset();
}

engine::CallbackListSubscription CookieChangeNotifier::AddCallback(
    ChangeCallback callback) {
  return callbacks_.Add(std::move(callback));
}

void CookieChangeNotifier::OnCookieChange(
    const engine::CookieChangeInfo& change) {
  if (!callbacks_.empty())
    callbacks_.Notify(change);
}

void CookieChangeNotifier::StartListening() {
  if (context_->IsShuttingDown())
    return;
  engine::CookieManager* cookie_manager =
      context_->GetDefaultStoragePartition()
          ->GetCookieManagerForBrowserProcess();
  if (!cookie_manager)
    return;  // the partition is shut down
  // The error callback runs at most once, so each registration binds a fresh one; the weak pointer
  // turns it into a no-op once the notifier is gone.
  registration_ = cookie_manager->AddGlobalChangeListener(
      this, engine::BindOnce(&CookieChangeNotifier::OnConnectionError,
                             weak_factory_.GetWeakPtr()));
}

void CookieChangeNotifier::OnConnectionError() {
  // Cleared first, so is_listening() is false if StartListening returns early.
  registration_.reset();
  StartListening();
}

}  // namespace vornelle

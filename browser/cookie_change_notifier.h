// CookieChangeNotifier: passes the cookie changes of one browser context's
// default storage partition to the callbacks the runtime registers (the
// session's cookies object emits its change events from them).
#ifndef BROWSER_COOKIE_CHANGE_NOTIFIER_H_
#define BROWSER_COOKIE_CHANGE_NOTIFIER_H_

#include <memory>

#include "engine/base/callback.h"
#include "engine/base/callback_list.h"
#include "engine/base/callback_list_subscription.h"
#include "engine/base/weak_ptr.h"
#include "engine/content/browser/canonical_cookie.h"
#include "engine/content/browser/cookie_change_listener.h"
#include "engine/content/browser/cookie_manager.h"

namespace engine {
class BrowserContext;
}

namespace vornelle {

// Owned by its browser context, which outlives it. Listening starts in the
// constructor. When the connection to the cookie manager drops (the network
// service restarted), the notifier registers again at once, but only while
// the context is not shutting down: a context being torn down gets no new
// network context made for it. UI thread.
class CookieChangeNotifier : public engine::CookieChangeListener {
 public:
  using ChangeCallback =
      engine::RepeatingCallback<void(const engine::CookieChangeInfo&)>;

  explicit CookieChangeNotifier(engine::BrowserContext* context);
  CookieChangeNotifier(const CookieChangeNotifier&) = delete;
  CookieChangeNotifier& operator=(const CookieChangeNotifier&) = delete;
  ~CookieChangeNotifier() override;

  // Callbacks run in the order they were added; one added during a
  // notification waits for the next. Destroying the subscription removes the
  // callback, also from inside a notification.
  [[nodiscard]] engine::CallbackListSubscription AddCallback(
      ChangeCallback callback);

  // engine::CookieChangeListener:
  void OnCookieChange(const engine::CookieChangeInfo& change) override;

  bool is_listening() const { return registration_ != nullptr; }

 private:
  void StartListening();
  void OnConnectionError();

  engine::BrowserContext* const context_;
  engine::RepeatingCallbackList<void(const engine::CookieChangeInfo&)>
      callbacks_;
  std::unique_ptr<engine::CookieManager::ListenerRegistration> registration_;
  engine::WeakPtrFactory<CookieChangeNotifier> weak_factory_{this};
};

}  // namespace vornelle

#endif  // BROWSER_COOKIE_CHANGE_NOTIFIER_H_

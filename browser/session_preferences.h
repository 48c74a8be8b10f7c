// SessionPreferences: the per-session preferences a session object sets
// (preload scripts among them), attached to its browser context.
#ifndef BROWSER_SESSION_PREFERENCES_H_
#define BROWSER_SESSION_PREFERENCES_H_

#include "engine/base/ref_counted.h"
#include "engine/base/supports_user_data.h"

namespace engine {
class BrowserContext;
}

namespace vornelle {

// Shared: the browser context keeps one reference and attaches a holder of
// another as its user data, so FromBrowserContext finds it. The sessions work
// adds the entries. UI thread.
class SessionPreferences : public engine::RefCounted<SessionPreferences> {
 public:
  SessionPreferences();
  SessionPreferences(const SessionPreferences&) = delete;
  SessionPreferences& operator=(const SessionPreferences&) = delete;

  // Attaches |preferences| to |context| (replacing what was there).
  static void AttachTo(engine::BrowserContext* context,
                       engine::scoped_refptr<SessionPreferences> preferences);
  // The preferences attached to |context|, or null.
  static SessionPreferences* FromBrowserContext(
      engine::BrowserContext* context);

 private:
  friend class engine::RefCounted<SessionPreferences>;
  ~SessionPreferences();
};

}  // namespace vornelle

#endif  // BROWSER_SESSION_PREFERENCES_H_

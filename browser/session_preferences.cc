// Session preferences and their attachment to a browser context.
#include "browser/session_preferences.h"

#include <memory>
#include <utility>

#include "engine/content/browser/browser_context.h"

namespace vornelle {
namespace {

// Keeps a SessionPreferences reference in a browser context's user data and finds it again.
// AttachTo wraps the reference in a Holder filed under the address of this constant;
// FromBrowserContext looks up the same address, so the stored 0 plays no part.
const int kSessionPreferencesKey = 0;

class Holder : public engine::SupportsUserData::Data {
 public:
  explicit Holder(engine::scoped_refptr<SessionPreferences> preferences)
      : preferences_(std::move(preferences)) {}
  SessionPreferences* get() const { return preferences_.get(); }

 private:
  engine::scoped_refptr<SessionPreferences> preferences_;
};

}  // namespace

SessionPreferences::SessionPreferences() = default;
SessionPreferences::~SessionPreferences() = default;

// static
void SessionPreferences::AttachTo(
    engine::BrowserContext* context,
    engine::scoped_refptr<SessionPreferences> preferences) {
  context->SetUserData(&kSessionPreferencesKey,
                       std::make_unique<Holder>(std::move(preferences)));
}

// static
SessionPreferences* SessionPreferences::FromBrowserContext(
    engine::BrowserContext* context) {
  // The cast holds because AttachTo alone files data under this file-local key, and what it files
  // is a Holder.
  auto* holder =
      static_cast<Holder*>(context->GetUserData(&kSessionPreferencesKey));
  return holder ? holder->get() : nullptr;
}

}  // namespace vornelle

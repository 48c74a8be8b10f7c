// NavigationEntry: a value holder; the history sets its identity.
#include "engine/content/browser/navigation_entry.h"

namespace engine {

NavigationEntry::NavigationEntry() = default;

NavigationEntry::NavigationEntry(const CanonicalUrl& url) : url_(url) {}

NavigationEntry::~NavigationEntry() = default;

}  // namespace engine

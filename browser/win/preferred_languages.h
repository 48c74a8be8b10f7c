// The user's preferred languages, in order: the desktop's globalization
// preferences when they can be read, else the thread's preferred
// user-interface languages. Read by the web contents (its navigator
// languages).
#ifndef BROWSER_WIN_PREFERRED_LANGUAGES_H_
#define BROWSER_WIN_PREFERRED_LANGUAGES_H_

#include <string>
#include <vector>

namespace vornelle {

// Appends the globalization preferences' languages to `languages`, skipping
// entries that cannot be read. False when the preferences cannot be
// reached (no window table, or the desktop's query fails).
bool ReadGlobalizationLanguages(std::vector<std::u16string>* languages);

// The language tags (UTF-8), in the user's order; may be empty. UI thread.
std::vector<std::string> UserLanguageList();

}  // namespace vornelle

#endif  // BROWSER_WIN_PREFERRED_LANGUAGES_H_

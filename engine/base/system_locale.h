// The locale of the user's session as the engine's internationalisation
// layer reports it, and the application locale derived from a loaded one.
#ifndef ENGINE_BASE_SYSTEM_LOCALE_H_
#define ENGINE_BASE_SYSTEM_LOCALE_H_

#include <string>
#include <string_view>

namespace engine {

// The session's locale in "ll-CC" form, from the first non-empty of LC_ALL,
// LC_MESSAGES and LANG ("de_AT.UTF-8@euro" gives "de-AT"); "en-US" when none
// is set or the value is "C" or "POSIX". Any thread.
std::string GetSystemLocale();

// `locale_name` ("ll_CC.codeset@modifier", "ll-CC" or "ll") in "ll-CC" form;
// "en-US" for an empty, "C" or "POSIX" name.
std::string NormalizeLocaleName(std::string_view locale_name);

// The locale pages are served in, given the locale the resource bundle
// loaded: that locale, normalised.
std::string GetApplicationLocale(std::string_view loaded_locale);

}  // namespace engine

#endif  // ENGINE_BASE_SYSTEM_LOCALE_H_

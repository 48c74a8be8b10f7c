// The user's locale as the process environment names it (LC_ALL, then
// LC_MESSAGES, then LANG: the first one set and not empty), read as a
// language and a territory.
#ifndef BROWSER_API_LOCALE_ENVIRONMENT_H_
#define BROWSER_API_LOCALE_ENVIRONMENT_H_

#include <string>
#include <string_view>

namespace vornelle {

// "language[_territory][.codeset][@modifier]" split up; both parts empty for
// the C and POSIX locales and for text of any other shape. The language is
// lower case, the territory upper case, each kept only when made of ASCII
// letters (2 or 3 for a language, exactly 2 for a territory).
struct LocaleName {
  std::string language;
  std::string territory;
};

LocaleName ParseLocaleName(std::string_view text);

// The locale in effect for messages, from the environment.
LocaleName ReadLocaleFromEnvironment();

// The two-letter country of `locale` ("" without one).
std::string CountryCodeOf(const LocaleName& locale);

}  // namespace vornelle

#endif  // BROWSER_API_LOCALE_ENVIRONMENT_H_

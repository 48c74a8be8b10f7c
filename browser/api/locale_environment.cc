// Locale names from the process environment.
#include "browser/api/locale_environment.h"

#include <algorithm>
#include <optional>

#include "engine/base/environment.h"
#include "engine/base/string_util.h"

namespace vornelle {

namespace {

// Turns the text of a locale variable into a language and a territory. ReadLocaleFromEnvironment()
// picks the variable and passes its value to ParseLocaleName(), which cuts off the suffixes and
// checks both parts for ASCII letters; CountryCodeOf() then reads the result.
bool IsAsciiLetters(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return engine::IsAsciiAlpha(c); });
}

}  // namespace

LocaleName ParseLocaleName(std::string_view text) {
  // The codeset and the modifier say nothing about language or country.
  text = text.substr(0, text.find_first_of(".@"));
  const size_t separator = text.find('_');
  std::string_view language = text.substr(0, separator);
  std::string_view territory = separator == std::string_view::npos
                                   ? std::string_view()
                                   : text.substr(separator + 1);
  LocaleName result;
  // A bad language discards the territory as well: "e1_US" gives two empty parts. "C" and "POSIX"
  // fail on length.
  if (language.size() < 2 || language.size() > 3 || !IsAsciiLetters(language))
    return result;
  result.language = engine::ToLowerASCII(language);
  if (territory.size() == 2 && IsAsciiLetters(territory))
    result.territory = engine::ToUpperASCII(territory);
  return result;
}

LocaleName ReadLocaleFromEnvironment() {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    std::optional<std::string> value = engine::ProcessEnvironment::Get(name);
    // A value of "C" ends the search with an empty name; later variables are not tried.
    if (value && !value->empty())
      return ParseLocaleName(*value);
  }
  return LocaleName();
}

std::string CountryCodeOf(const LocaleName& locale) {
  return locale.territory.size() == 2 ? locale.territory : std::string();
}

}  // namespace vornelle

// The session's locale from the environment, and locale-name normalisation.
#include "engine/base/system_locale.h"

#include <optional>

#include "engine/base/environment.h"

namespace engine {

namespace {
// Turns POSIX-style locale names into hyphenated ones, falling back to this name when the
// environment or the input names no real locale.
constexpr char kDefaultLocale[] = "en-US";
}  // namespace

std::string NormalizeLocaleName(std::string_view locale_name) {
  // Drop the codeset and the modifier.
  locale_name = locale_name.substr(0, locale_name.find_first_of(".@"));
  // Tested after the cut, so "C.UTF-8" and ".UTF-8" also get the default.
  if (locale_name.empty() || locale_name == "C" || locale_name == "POSIX")
    return kDefaultLocale;
  std::string result(locale_name);
  for (char& c : result) {
    if (c == '_')
      c = '-';
  }
  return result;
}

std::string GetSystemLocale() {
  for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    std::optional<std::string> value = ProcessEnvironment::Get(variable);
    // An empty variable is skipped like an unset one, but "C" in LC_ALL ends the search without
    // consulting LANG.
    if (value && !value->empty())
      return NormalizeLocaleName(*value);
  }
  return kDefaultLocale;
}

std::string GetApplicationLocale(std::string_view loaded_locale) {
  return NormalizeLocaleName(loaded_locale);
}

}  // namespace engine

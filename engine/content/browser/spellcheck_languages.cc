// Spell-check language table and locale matching.
#include "engine/content/browser/spellcheck_languages.h"

#include "engine/base/string_util.h"
#include "engine/base/system_locale.h"

namespace engine {
namespace {

// A language listed with regions only has its default dictionary first.
constexpr std::string_view kSupportedLanguages[] = {
    "af",    "bg",    "ca",    "cs",    "cy",    "da",     "de",    "el",
    "en-US", "en-AU", "en-CA", "en-GB", "es",    "es-419", "es-AR", "es-ES",
    "es-MX", "es-US", "et",    "fa",    "fo",    "fr",     "he",    "hi",
    "hr",    "hu",    "hy",    "id",    "it",    "ko",     "lt",    "lv",
    "nb",    "nl",    "pl",    "pt-BR", "pt-PT", "ro",     "ru",    "sh",
    "sk",    "sl",    "sq",    "sr",    "sv",    "ta",     "tg",    "tr",
    "uk",    "vi",
};

// "en_GB.UTF-8@euro" -> "en-GB"; "C", "POSIX" and "" -> "": they name no
// language to match (NormalizeLocaleName would give them the default locale).
std::string NormalizeLocale(std::string_view locale) {
  std::string_view name = locale.substr(0, locale.find_first_of(".@"));
  if (name.empty() || name == "C" || name == "POSIX")
    return std::string();
  return NormalizeLocaleName(name);
}

}  // namespace

std::string MatchSpellcheckLanguage(std::string_view locale) {
  std::string normalized = NormalizeLocale(locale);
  if (normalized.empty())
    return std::string();
  for (std::string_view language : kSupportedLanguages) {
    if (EqualsCaseInsensitiveASCII(language, normalized))
      return std::string(language);
  }
  std::string_view bare =
      std::string_view(normalized).substr(0, normalized.find('-'));
  for (std::string_view language : kSupportedLanguages) {
    std::string_view language_bare = language.substr(0, language.find('-'));
    if (EqualsCaseInsensitiveASCII(language_bare, bare))
      return std::string(language);
  }
  return std::string();
}

}  // namespace engine

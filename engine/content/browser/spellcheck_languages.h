// The spell-check languages the engine has dictionaries for, and the match of
// a locale to one of them.
#ifndef ENGINE_CONTENT_BROWSER_SPELLCHECK_LANGUAGES_H_
#define ENGINE_CONTENT_BROWSER_SPELLCHECK_LANGUAGES_H_

#include <string>
#include <string_view>

namespace engine {

// The supported language for |locale| ("en-GB", "en_GB.UTF-8", "pt"): the
// exact language and region when supported, else the language's default
// dictionary; empty when there is none. Any thread.
std::string MatchSpellcheckLanguage(std::string_view locale);

// The process's default locale as "ll-RR" (or "ll"), from the locale
// environment variables in POSIX precedence (LC_ALL, LC_MESSAGES, LANG);
// "en-US" when none names a language (unset, "C", "POSIX"). Any thread.
std::string GetDefaultLocaleFromEnvironment();

}  // namespace engine

#endif  // ENGINE_CONTENT_BROWSER_SPELLCHECK_LANGUAGES_H_

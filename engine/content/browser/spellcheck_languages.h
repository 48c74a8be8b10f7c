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

}  // namespace engine

#endif  // ENGINE_CONTENT_BROWSER_SPELLCHECK_LANGUAGES_H_

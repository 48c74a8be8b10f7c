// Tests of the spell-check language match.
#include "engine/content/browser/spellcheck_languages.h"

#include "gtest/gtest.h"

namespace engine {
namespace {

// Runs MatchSpellcheckLanguage over a table of locale names: an exact region wins, "en-NZ" falls
// back to "en-US" as the first English entry, and names without a dictionary give an empty string.
TEST(SpellcheckLanguagesTest, MatchesLocales) {
  struct Case {
    const char* locale;
    const char* language;
  };
  const Case cases[] = {
      {"en-GB", "en-GB"},
      {"en_GB.UTF-8", "en-GB"},
      {"en-us", "en-US"},
      {"en-NZ", "en-US"},
      {"en", "en-US"},
      {"de_AT@euro", "de"},
      {"pt", "pt-BR"},
      {"pt_PT", "pt-PT"},
      {"es-419", "es-419"},
      {"ja-JP", ""},
      {"C", ""},
      {"POSIX", ""},
      {"", ""},
      {"-", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(MatchSpellcheckLanguage(c.locale), c.language) << c.locale;
}

}  // namespace
}  // namespace engine

// Locale names read from the environment's text.
#include "browser/api/locale_environment.h"

#include "gtest/gtest.h"

namespace vornelle {
namespace {

// Runs locale texts through ParseLocaleName() and CountryCodeOf(), covering case folding, suffixes
// and malformed parts. A bad territory leaves the language in place, while a bad language empties
// both.
TEST(LocaleEnvironmentTest, ParseTable) {
  const struct {
    const char* text;
    const char* language;
    const char* territory;
  } kCases[] = {
      {"en_US.UTF-8", "en", "US"},
      {"de_AT@euro", "de", "AT"},
      {"FR_ca", "fr", "CA"},
      {"pt", "pt", ""},
      {"ast_ES.UTF-8", "ast", "ES"},
      {"es_419.UTF-8", "es", ""},  // A region number is no country.
      {"en_USA", "en", ""},
      {"C", "", ""},
      {"POSIX", "", ""},
      {"C.UTF-8", "", ""},
      {"", "", ""},
      {"e1_US", "", ""},
      {"en_U\xc3\xa9", "en", ""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    LocaleName locale = ParseLocaleName(c.text);
    EXPECT_EQ(locale.language, c.language);
    EXPECT_EQ(locale.territory, c.territory);
    // The country equals the territory in each row, since a kept territory has exactly two
    // letters.
    EXPECT_EQ(CountryCodeOf(locale), c.territory);
  }
}

}  // namespace
}  // namespace vornelle

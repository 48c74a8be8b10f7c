// Locale names from the environment's forms to the "ll-CC" form.
#include "engine/base/system_locale.h"

#include "gtest/gtest.h"

namespace engine {
namespace {

// Runs a table of locale names through both normalising functions, covering suffixes, hyphenated
// input and names that fall back to the default.
TEST(SystemLocaleTest, NormalizeLocaleName) {
  const struct {
    const char* name;
    const char* expected;
  } cases[] = {
      {"de_AT.UTF-8@euro", "de-AT"},
      {"fr_CA", "fr-CA"},
      {"pt-BR", "pt-BR"},
      {"ja", "ja"},
      {"C", "en-US"},
      {"C.UTF-8", "en-US"},
      {"POSIX", "en-US"},
      {"", "en-US"},
      {".UTF-8", "en-US"},
      {"@euro", "en-US"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(NormalizeLocaleName(c.name), c.expected);
    // The application locale follows the same rules, so the one expected column serves both calls.
    EXPECT_EQ(GetApplicationLocale(c.name), c.expected);
  }
}

}  // namespace
}  // namespace engine

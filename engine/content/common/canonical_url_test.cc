// Canonical URL texts.
#include "engine/content/common/canonical_url.h"

#include "gtest/gtest.h"

namespace engine {
namespace {

TEST(CanonicalUrlTest, CanonicalFormsAndValidity) {
  struct Case {
    const char* text;
    bool valid;
    const char* spec;
    const char* scheme;
  } cases[] = {
      {"https://example.com/a?b#c", true, "https://example.com/a?b#c", "https"},
      {"HTTP://Us.Er:PW@Example.COM:80", true,
       "http://Us.Er:PW@example.com:80/", "http"},
      {"https://Example.com?Q", true, "https://example.com/?Q", "https"},
      {"file:///tmp/X", true, "file:///tmp/X", "file"},
      {"Custom+x-1.y://Host/P", true, "custom+x-1.y://host/P", "custom+x-1.y"},
      {"mailto:Someone@Example.com", true, "mailto:Someone@Example.com",
       "mailto"},
      {"about:blank", true, "about:blank", "about"},
      {"", false, "", ""},
      {"example.com/path", false, "example.com/path", ""},
      {"1http://x", false, "1http://x", ""},
      {":x", false, ":x", ""},
      {"ht tp://x", false, "ht tp://x", ""},
      {"http://x/a b", false, "http://x/a b", ""},
      {"http://x/\n", false, "http://x/\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    CanonicalUrl url(c.text);
    EXPECT_EQ(url.is_valid(), c.valid);
    EXPECT_EQ(url.spec(), c.spec);
    EXPECT_EQ(url.scheme(), c.scheme);
  }
  EXPECT_TRUE(CanonicalUrl().is_empty());
  EXPECT_FALSE(CanonicalUrl().is_valid());
}

TEST(CanonicalUrlTest, HostOfTheAuthority) {
  struct Case {
    const char* text;
    const char* host;
  } cases[] = {
      {"https://Example.COM/a", "example.com"},
      {"HTTP://Us.Er:PW@Example.COM:80", "example.com"},
      {"http://a@b@Host:1?x", "host"},
      {"http://[::1]:8080/", "[::1]"},
      {"http://[::1]/", "[::1]"},
      {"app://devtools", "devtools"},
      {"app://:80/", ""},
      {"file:///tmp/X", ""},
      {"mailto:Someone@Example.com", ""},
      {"about:blank", ""},
      {"ht tp://host/", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(CanonicalUrl(c.text).host(), c.host);
  }
}

}  // namespace
}  // namespace engine

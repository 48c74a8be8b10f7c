// Which URLs share a site, and so a renderer across browser-started loads.
#include "engine/content/browser/site_instance.h"

#include "gtest/gtest.h"

namespace engine {
namespace {

TEST(SiteInstanceTest, SiteIsTheSchemeWithTheRegistrableDomain) {
  struct Case {
    const char* url;
    const char* site;
  };
  // clang-format off
  const Case kCases[] = {
      {"https://a.example.com/page", "https://example.com"},
      {"https://b.example.com:8443/other?q#f", "https://example.com"},
      {"https://example.com/", "https://example.com"},
      {"http://a.example.com/", "http://example.com"},
      // The suffix list knows multi-label public suffixes.
      {"https://shop.example.co.uk/", "https://example.co.uk"},
      {"https://example.co.uk/", "https://example.co.uk"},
      {"https://co.uk/", "https://co.uk"},
      // IP hosts and single labels stand for themselves.
      {"http://127.0.0.1:8080/a", "http://127.0.0.1"},
      {"http://[::1]:9000/", "http://[::1]"},
      {"http://localhost:3000/", "http://localhost"},
      // Without a host: the scheme alone.
      {"file:///home/user/page.html", "file:"},
      {"data:text/html,<p>x", "data:"},
      {"about:blank", "about:"},
      // An object URL is of the site of the origin that made it.
      {"blob:https://a.example.com/0000-1111", "https://example.com"},
      {"blob:null/0000-1111", "blob:"},
      {"not a url", ""},
  };
  // clang-format on
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(SiteInstance::GetSiteForUrl(CanonicalUrl(c.url)), c.site);
  }
  EXPECT_EQ(
      SiteInstance::GetSiteForUrl(CanonicalUrl("https://a.example.com/")),
      SiteInstance::GetSiteForUrl(CanonicalUrl("https://b.example.com/")));
  EXPECT_NE(SiteInstance::GetSiteForUrl(CanonicalUrl("https://a.example.com/")),
            SiteInstance::GetSiteForUrl(CanonicalUrl("http://a.example.com/")));
}

}  // namespace
}  // namespace engine

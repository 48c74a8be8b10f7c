// Origins of URLs: tuples, opaque origins, serialisation, same-origin rules.
#include "engine/content/common/url_origin.h"

#include "engine/content/common/canonical_url.h"
#include "gtest/gtest.h"

namespace engine {
namespace {

// Checks how origins are derived from URL text, written back as text and compared. Tables of
// literals go through OriginOf, which parses the text and derives a fresh origin on each call, so
// two calls with one opaque URL give two different origins. The tuple cases also go from origin to
// URL and back, and the opaque cases tell a copy from a second derivation.
UrlOrigin OriginOf(const char* url) {
  return UrlOrigin::Create(CanonicalUrl(url));
}

// The rows drop user info, path, query and fragment, lower the host's case and turn a non-ASCII
// host into its "xn--" form. A default port is left out of the text but still reported by port().
TEST(UrlOriginTest, TupleOriginsAndTheirSerialisation) {
  struct Case {
    const char* url;
    const char* scheme;
    const char* host;
    int port;
    const char* serialized;
  };
  // clang-format off
  const Case kCases[] = {
      {"https://u:p@Example.COM/a?b#c", "https", "example.com", 443,
       "https://example.com"},
      {"http://example.com:8080/", "http", "example.com", 8080,
       "http://example.com:8080"},
      {"http://example.com:80/", "http", "example.com", 80,
       "http://example.com"},
      {"ws://x:443/", "ws", "x", 443, "ws://x:443"},
      {"wss://x/", "wss", "x", 443, "wss://x"},
      {"ftp://x/", "ftp", "x", 21, "ftp://x"},
      {"http://[::1]:9/", "http", "[::1]", 9, "http://[::1]:9"},
      {"http://B\xC3\xBC" "cher.example/", "http", "xn--bcher-kva.example", 80,
       "http://xn--bcher-kva.example"},
      {"vornelle-app://Host/index.html", "vornelle-app", "host", -1,
       "vornelle-app://host"},
      {"app://h:5/", "app", "h", 5, "app://h:5"},
      {"blob:https://a.test:444/uuid", "https", "a.test", 444,
       "https://a.test:444"},
  };
  // clang-format on
  for (const Case& c : kCases) {
    // Names the row in a failure message, since all rows share the same expectations.
    SCOPED_TRACE(c.url);
    UrlOrigin origin = OriginOf(c.url);
    EXPECT_FALSE(origin.opaque());
    EXPECT_EQ(origin.scheme(), c.scheme);
    EXPECT_EQ(origin.host(), c.host);
    EXPECT_EQ(origin.port(), c.port);
    EXPECT_EQ(origin.Serialize(), c.serialized);
    EXPECT_EQ(origin.GetUrl().spec(), std::string(c.serialized) + "/");
    // The origin's own URL has the same origin.
    EXPECT_EQ(UrlOrigin::Create(origin.GetUrl()), origin);
  }
}

TEST(UrlOriginTest, OpaqueOrigins) {
  for (const char* url : {"file:///tmp/x", "file://host/x", "data:text/plain,x",
                          "about:blank", "mailto:a@b", "foo:/x", "javascript:1",
                          "blob:data:,x", "blob:x", "not a url", ""}) {
    SCOPED_TRACE(url);
    UrlOrigin origin = OriginOf(url);
    EXPECT_TRUE(origin.opaque());
    EXPECT_EQ(origin.scheme(), "");
    EXPECT_EQ(origin.host(), "");
    EXPECT_EQ(origin.port(), -1);
    EXPECT_EQ(origin.Serialize(), "null");
    EXPECT_TRUE(origin.GetUrl().is_empty());
    // Same only as itself and its copies.
    // A copy is what is tested here.
    // NOLINTNEXTLINE(performance-unnecessary-copy-initialization)
    const UrlOrigin copy = origin;
    EXPECT_TRUE(origin.IsSameOriginWith(copy));
    // Deriving again from the same text draws a new nonce, so the two differ although scheme, host
    // and port are equal.
    EXPECT_FALSE(origin.IsSameOriginWith(OriginOf(url)));
    EXPECT_FALSE(origin.IsSameOriginWith(UrlOrigin()));
  }
  EXPECT_TRUE(UrlOrigin().opaque());
  EXPECT_NE(UrlOrigin(), UrlOrigin());
}

TEST(UrlOriginTest, SameOriginRules) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
  };
  // clang-format off
  const Case kCases[] = {
      {"https://a.test/x", "https://a.test/y?q#f", true},
      {"https://a.test/", "https://A.TEST:443/", true},
      {"http://a.test/", "http://a.test:80/", true},
      {"https://a.test/", "https://u:p@a.test/", true},
      {"http://127.0.0.1/", "http://0x7f.1/", true},
      {"http://[::1]/", "http://[0:0::1]:80/", true},
      {"blob:https://a.test/uuid", "https://a.test/", true},
      {"https://a.test/", "http://a.test/", false},
      {"https://a.test/", "https://a.test:444/", false},
      {"https://a.test/", "https://b.a.test/", false},
      {"http://a.test:443/", "https://a.test/", false},
      {"ws://a.test/", "http://a.test/", false},
      {"file:///x", "file:///x", false},
      {"data:,x", "data:,x", false},
  };
  // clang-format on
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.a << " vs " << c.b);
    EXPECT_EQ(OriginOf(c.a).IsSameOriginWith(OriginOf(c.b)), c.same);
    // The relation has to be symmetric, so the row is also tried the other way round.
    EXPECT_EQ(OriginOf(c.b).IsSameOriginWith(OriginOf(c.a)), c.same);
    EXPECT_EQ(OriginOf(c.a) == OriginOf(c.b), c.same);
  }
}

}  // namespace
}  // namespace engine

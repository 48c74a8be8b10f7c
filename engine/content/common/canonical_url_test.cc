// Canonical URL texts: parsing, parts, relative resolution.
#include "engine/content/common/canonical_url.h"

#include "gtest/gtest.h"

namespace engine {
namespace {

// nullptr: the text is no URL (its spec() is then the text as given).
struct ParseCase {
  // A plain C string, so a raw NUL byte cannot be part of a case; the host table spells it "%00"
  // instead.
  const char* text;
  // Compared byte for byte, so the case of an escape counts: a "%2f" already in a path stays lower
  // case, while bytes the parser encodes come out as "%C3%A9".
  const char* spec;
};

// Checks one row in either direction: a refused text must come back untouched with empty parts, an
// accepted one must give the expected text and survive a second parse. All checks are EXPECTs, so
// one bad row does not hide the rows after it.
void ExpectParses(const ParseCase& c) {
  // The quotes make leading or trailing blanks and the empty text visible in a failure message.
  SCOPED_TRACE(testing::Message() << "\"" << c.text << "\"");
  CanonicalUrl url(c.text);
  if (!c.spec) {
    EXPECT_FALSE(url.is_valid()) << url.spec();
    EXPECT_EQ(url.spec(), c.text);
    EXPECT_EQ(url.scheme(), "");
    EXPECT_EQ(url.host(), "");
    // Leaves before the comparison below, which cannot take a null spec.
    return;
  }
  EXPECT_TRUE(url.is_valid());
  EXPECT_EQ(url.spec(), c.spec);
  // The canonical text is a fixed point.
  EXPECT_EQ(CanonicalUrl(url.spec()), url);
}

TEST(CanonicalUrlTest, SchemesAndValidity) {
  // clang-format off
  const ParseCase kCases[] = {
      {"https://example.com/a?b#c", "https://example.com/a?b#c"},
      {"HTTP://Us.Er:PW@Example.COM:80", "http://Us.Er:PW@example.com/"},
      {"https://Example.com?Q", "https://example.com/?Q"},
      {"file:///tmp/X", "file:///tmp/X"},
      {"Custom+x-1.y://Host/P", "custom+x-1.y://host/P"},
      {"mailto:Someone@Example.com", "mailto:Someone@Example.com"},
      {"about:blank", "about:blank"},
      {"javascript:alert(1)", "javascript:alert(1)"},
      {"", nullptr},
      {"example.com/path", nullptr},
      {"1http://x", nullptr},
      {":x", nullptr},
      {"ht tp://x", nullptr},
      {"not a url", nullptr},
      {"//host/path", nullptr},
      {"/path", nullptr},
  };
  // clang-format on
  for (const ParseCase& c : kCases)
    ExpectParses(c);
  // Empty and invalid hold together for a default-constructed URL, so is_empty() must not be read
  // as a sign of validity.
  EXPECT_TRUE(CanonicalUrl().is_empty());
  EXPECT_FALSE(CanonicalUrl().is_valid());
}

// UTF-8 is decoded before newlines are dropped: in "\xC3\n\xA9" the newline splits the pair,
// giving two U+FFFD rather than one "é". A cut-off sequence such as E2 82 counts once, but ED A0
// 80 counts three times, because A0 may not follow ED and each byte then stands alone. Some
// literals are split in two because a hex escape takes every hex digit after it: "\x02d" would be
// the single byte 0x2D.
TEST(CanonicalUrlTest, ControlsSpacesTabsAndNewlines) {
  // clang-format off
  const ParseCase kCases[] = {
      // Dropped at either end, tabs and newlines everywhere.
      {"  \x01http://x/ \x1f", "http://x/"},
      {"ht\ttp://x/p\na\rb", "http://x/pab"},
      {"http://x/\n", "http://x/"},
      {"http://ex\tample.com/", "http://example.com/"},
      // Inside, encoded where the part may not hold them.
      {"http://x/a b", "http://x/a%20b"},
      {"http://x/a\x01?b\x7f#c\x02" "d", "http://x/a%01?b%7F#c%02d"},
      {"data:text/plain,a b\x01z", "data:text/plain,a b%01z"},
      // An opaque path's space before a query or fragment is kept encoded,
      // so the text reads back the same.
      {"foo:a #f", "foo:a%20#f"},
      {"foo:a ?q", "foo:a%20?q"},
      // Text that is no UTF-8 reads as U+FFFD, one for each ill-formed
      // sequence.
      {"http://x/\xFF", "http://x/%EF%BF%BD"},
      {"http://x/\xE2\x82z", "http://x/%EF%BF%BDz"},
      {"http://x/\xED\xA0\x80", "http://x/%EF%BF%BD%EF%BF%BD%EF%BF%BD"},
      {"http://x/\xC0\xAF", "http://x/%EF%BF%BD%EF%BF%BD"},
      {"http://x/\xF4\x90\x80\x80",
       "http://x/%EF%BF%BD%EF%BF%BD%EF%BF%BD%EF%BF%BD"},
      {"http://x/\xC3\n\xA9", "http://x/%EF%BF%BD%EF%BF%BD"},
      {"http://x/\xF0\x9F\x98\x80?\xF0\x9F\x98#\x80",
       "http://x/%F0%9F%98%80?%EF%BF%BD#%EF%BF%BD"},
      {"foo:\xFE", "foo:%EF%BF%BD"},
      // A space or control in a host makes no host.
      {"http://a b/", nullptr},
      {"http://a\x01" "b/", nullptr},
      {"app://a b/", nullptr},
  };
  // clang-format on
  for (const ParseCase& c : kCases)
    ExpectParses(c);
}

// The port is read as a number and written back without leading zeros, then dropped if it is the
// scheme's default: "0080" is 80 and vanishes for http, while "00" is 0 and stays as ":0". Port
// 443 stays on http because the default belongs to the scheme. 65535 is the largest value
// accepted; the twenty-digit row exceeds even 64 bits, so it catches a parser that wraps around
// instead of refusing.
TEST(CanonicalUrlTest, Ports) {
  // clang-format off
  const ParseCase kCases[] = {
      {"http://x:80/", "http://x/"},
      {"https://x:443", "https://x/"},
      {"ws://x:80/", "ws://x/"},
      {"wss://x:443/", "wss://x/"},
      {"ftp://x:21/", "ftp://x/"},
      {"http://x:443/", "http://x:443/"},
      {"https://x:80/", "https://x:80/"},
      {"http://x:0080/", "http://x/"},
      {"http://x:00/", "http://x:0/"},
      {"http://x:/", "http://x/"},
      {"http://x:65535/", "http://x:65535/"},
      {"http://x:65536/", nullptr},
      {"http://x:99999999999999999999/", nullptr},
      {"http://x:8a/", nullptr},
      {"http://x:-1/", nullptr},
      {"http://:80/", nullptr},
      // Other schemes have no default port.
      {"app://h:80/", "app://h:80/"},
      {"app://h:65536/", nullptr},
      // File URLs have none at all.
      {"file://host:80/", nullptr},
  };
  // clang-format on
  for (const ParseCase& c : kCases)
    ExpectParses(c);
}

TEST(CanonicalUrlTest, DomainsAndIpv4) {
  // clang-format off
  const ParseCase kCases[] = {
      {"http://EXAMPLE.com./", "http://example.com./"},
      {"http://%41.com/", "http://a.com/"},
      {"http:///x", "http://x/"},
      {"http:\\\\x\\a", "http://x/a"},
      {"http:x/y", "http://x/y"},
      {"http://@x/", "http://x/"},
      {"http://", nullptr},
      {"http://user@/", nullptr},
      {"http://a%b/", nullptr},
      {"http://%2541/", nullptr},
      {"http://a%00b/", nullptr},
      {"http://a<b/", nullptr},
      {"http://a^b/", nullptr},
      {"http://a|b/", nullptr},
      {"http://[x/", nullptr},
      // IPv4 in all the forms browsers read.
      {"http://192.168.0.1/", "http://192.168.0.1/"},
      {"http://0x7f.1/", "http://127.0.0.1/"},
      {"http://0177.0.0.1/", "http://127.0.0.1/"},
      {"http://2130706433/", "http://127.0.0.1/"},
      {"http://127.1/", "http://127.0.0.1/"},
      {"http://127.0.1/", "http://127.0.0.1/"},
      {"http://1.2.3.4./", "http://1.2.3.4/"},
      {"http://0X7F.0.0.1/", "http://127.0.0.1/"},
      {"http://0x/", "http://0.0.0.0/"},
      {"http://1.0x/", "http://1.0.0.0/"},
      {"http://4294967295/", "http://255.255.255.255/"},
      {"http://1.16777215/", "http://1.255.255.255/"},
      {"http://4294967296/", nullptr},
      {"http://1.16777216/", nullptr},
      {"http://192.168.0.257/", nullptr},
      {"http://256.0.0.1/", nullptr},
      {"http://1.2.3.4.5/", nullptr},
      {"http://1.2.3.09/", nullptr},
      {"http://foo.09/", nullptr},
      {"http://1..2/", nullptr},
      // Not a number in the last label: a domain.
      {"http://x.0x10g/", "http://x.0x10g/"},
      {"http://1.2.3.4a/", "http://1.2.3.4a/"},
      // Other schemes keep the host as given (lower case).
      {"app://0x7f.1/", "app://0x7f.1/"},
      {"app://DevTools/", "app://devtools/"},
      {"app://h\xC3\xA9/", "app://h%c3%a9/"},
      {"app://A%4A/", "app://a%4a/"},
  };
  // clang-format on
  for (const ParseCase& c : kCases)
    ExpectParses(c);
}

TEST(CanonicalUrlTest, Ipv6) {
  // clang-format off
  const ParseCase kCases[] = {
      {"http://[::1]:8080/", "http://[::1]:8080/"},
      {"http://[0:0:0:0:0:0:0:1]/", "http://[::1]/"},
      {"http://[1:0:0:2:0:0:0:3]/", "http://[1:0:0:2::3]/"},
      {"http://[0:0:1:0:0:0:0:0]/", "http://[0:0:1::]/"},
      {"http://[1:0:1:0:1:0:1:0]/", "http://[1:0:1:0:1:0:1:0]/"},
      {"http://[2001:DB8::]/", "http://[2001:db8::]/"},
      {"http://[::]/", "http://[::]/"},
      {"http://[0001:02:003:0004::]/", "http://[1:2:3:4::]/"},
      {"http://[::ffff:192.168.0.1]/", "http://[::ffff:c0a8:1]/"},
      {"http://[1:2:3:4:5:6:7:8]/", "http://[1:2:3:4:5:6:7:8]/"},
      {"app://[::1]/", "app://[::1]/"},
      {"http://[1::2::3]/", nullptr},
      {"http://[::1/", nullptr},
      {"http://[:1]/", nullptr},
      {"http://[1:]/", nullptr},
      {"http://[]/", nullptr},
      {"http://[1:2:3:4:5:6:7:8:9]/", nullptr},
      {"http://[1:2:3:4:5:6:7]/", nullptr},
      {"http://[12345::]/", nullptr},
      {"http://[::1.2.3.04]/", nullptr},
      {"http://[::1.2.3]/", nullptr},
      {"http://[::1.2.3.256]/", nullptr},
      {"http://[1:2:3:4:5:6:7:1.2.3.4]/", nullptr},
      {"http://[::1]x/", nullptr},
      {"app://[x]/", nullptr},
  };
  // clang-format on
  for (const ParseCase& c : kCases)
    ExpectParses(c);
}

// Order matters: the host is percent-decoded, then mapped, then checked for forbidden code points,
// and non-ASCII labels end up as punycode. Mapping folds case, so "É" is encoded as "é". Because
// decoding comes before mapping, a full-width "%41" is not decoded afterwards, and because the
// check comes last, a full-width slash is caught once it has turned into "/". Labels that already
// start with "xn--" are validated rather than passed through.
TEST(CanonicalUrlTest, InternationalDomainNames) {
  // clang-format off
  const ParseCase kCases[] = {
      {"http://B\xC3\xBC" "cher.example/", "http://xn--bcher-kva.example/"},
      {"http://\xC3\x89XAMPLE.com", "http://xn--xample-9ua.com/"},
      {"http://xn--bcher-kva.example/", "http://xn--bcher-kva.example/"},
      {"http://XN--BCHER-KVA.example/", "http://xn--bcher-kva.example/"},
      // Deviation characters are kept (non-transitional).
      {"http://fa\xC3\x9F.de/", "http://xn--fa-hia.de/"},
      // Mapped: ideographic full stop, soft hyphen, full-width letters.
      {"http://example\xE3\x80\x82" "com/", "http://example.com/"},
      {"http://a\xC2\xAD" "b/", "http://ab/"},
      {"http://\xEF\xBC\xA1.com/", "http://a.com/"},
      {"http://%C3%BC.example/", "http://xn--tda.example/"},
      // Refused: bad punycode, a joiner out of place, a full-width "%41"
      // that maps to a forbidden "%", bytes that are no UTF-8, a mapped
      // forbidden code point.
      {"http://xn--a.com/", nullptr},
      {"http://a\xE2\x80\x8D" "b.com/", nullptr},
      {"http://\xEF\xBC\x85\xEF\xBC\x94\xEF\xBC\x91.com/", nullptr},
      {"http://\xFF/", nullptr},
      {"http://%FF/", nullptr},
      {"http://a\xEF\xBC\x8F" "b/", nullptr},
  };
  // clang-format on
  for (const ParseCase& c : kCases)
    ExpectParses(c);
}

// Each part has its own set of encoded characters: "`", "{" and "}" are encoded in a path but kept
// in a query, and a fragment encodes only the first of them. User information has the widest set,
// as its delimiters must not reappear. The last "@" ends it, so "a@b@x" has the user "a@b"; the
// first ":" splits it, so "a b:c:d" has the password "c:d", written "c%3Ad". An empty password
// loses its colon, while an empty user name before a password keeps it.
TEST(CanonicalUrlTest, PercentEncodingOfEachPart) {
  // clang-format off
  const ParseCase kCases[] = {
      {"http://x/a b\"<>`{}^|", "http://x/a%20b%22%3C%3E%60%7B%7D%5E|"},
      {"http://x/?q= '\"<>`{}", "http://x/?q=%20%27%22%3C%3E`{}"},
      {"http://x/#f '\"<>`{}#", "http://x/#f%20'%22%3C%3E%60{}#"},
      // Only the special schemes encode "'" in the query.
      {"foo://x/?'", "foo://x/?'"},
      {"http://x/\xC3\xA9?\xC3\xA9#\xC3\xA9",
       "http://x/%C3%A9?%C3%A9#%C3%A9"},
      // Existing escapes and lone "%" are kept as they are.
      {"http://x/%zz%41%", "http://x/%zz%41%"},
      // User information.
      {"http://a b:c:d@x/", "http://a%20b:c%3Ad@x/"},
      {"http://a@b@x/", "http://a%40b@x/"},
      {"http://u;=[]|:p@x/", "http://u%3B%3D%5B%5D%7C:p@x/"},
      {"foo://u\\:p@x/", "foo://u%5C:p@x/"},
      // A backslash ends the authority of a special URL.
      {"http://u\\:p@x/", "http://u/:p@x/"},
      {"http://:pw@x/", "http://:pw@x/"},
      {"http://u:@x/", "http://u@x/"},
      {"http://\xC3\xA9:\xC3\xA9@x/", "http://%C3%A9:%C3%A9@x/"},
  };
  // clang-format on
  for (const ParseCase& c : kCases)
    ExpectParses(c);
}

// Segments are handled left to right: for /a/./b/../c, "a" is added, "." skipped, "b" added and
// removed again, "c" added, giving /a/c. A dot segment at the end leaves a trailing slash, and
// ".." at the root does nothing. "%2e" counts as a dot, but "%2f" is no separator, so "..%2f" is
// an ordinary segment. Empty segments are kept.
TEST(CanonicalUrlTest, PathSegments) {
  // clang-format off
  const ParseCase kCases[] = {
      {"http://x/a/./b/../c", "http://x/a/c"},
      {"http://x/a/%2e/b/%2E%2e/c", "http://x/a/c"},
      {"http://x/a/.%2E/b", "http://x/b"},
      {"http://x/a/%2e./b", "http://x/b"},
      {"http://x/..", "http://x/"},
      {"http://x/a/..", "http://x/"},
      {"http://x/a/.", "http://x/a/"},
      {"http://x/../../a", "http://x/a"},
      {"http://x/a/..%2f", "http://x/a/..%2f"},
      {"http://x/a/.../b", "http://x/a/.../b"},
      {"http://x/a/..?q", "http://x/?q"},
      {"http://x/a/.#f", "http://x/a/#f"},
      {"http://x\\a\\..\\b", "http://x/b"},
      {"http://x//a//", "http://x//a//"},
      // Other schemes resolve dot segments too, but a backslash is a byte.
      {"foo://h/a/../b", "foo://h/b"},
      {"foo://h/a\\..\\b", "foo://h/a\\..\\b"},
      {"foo:/a/../b", "foo:/b"},
  };
  // clang-format on
  for (const ParseCase& c : kCases)
    ExpectParses(c);
}

TEST(CanonicalUrlTest, FileUrls) {
  // clang-format off
  const ParseCase kCases[] = {
      {"file:///tmp/a%20b", "file:///tmp/a%20b"},
      {"file:///C:/x", "file:///C:/x"},
      {"file:///C|/x", "file:///C:/x"},
      {"file://C:/x", "file:///C:/x"},
      {"file:///C:/../..", "file:///C:/"},
      {"file://localhost/x", "file:///x"},
      {"file://LocalHost/x", "file:///x"},
      {"file://Host/x", "file://host/x"},
      {"file://devtools/", "file://devtools/"},
      {"file://[::1]/x", "file://[::1]/x"},
      {"file:/x", "file:///x"},
      {"file:x", "file:///x"},
      {"file:", "file:///"},
      {"FILE:\\\\x\\y", "file://x/y"},
      {"file:////x/y", "file:////x/y"},
      {"file:///x?q#f", "file:///x?q#f"},
      {"file://a b/", nullptr},
  };
  // clang-format on
  for (const ParseCase& c : kCases)
    ExpectParses(c);
}

TEST(CanonicalUrlTest, OtherSchemes) {
  // clang-format off
  const ParseCase kCases[] = {
      {"vornelle-app://host/path", "vornelle-app://host/path"},
      {"app://devtools", "app://devtools"},
      {"app://h?q#f", "app://h?q#f"},
      {"foo://", "foo://"},
      {"foo:///x", "foo:///x"},
      {"foo:/x", "foo:/x"},
      {"foo:", "foo:"},
      {"foo:/.//x", "foo:/.//x"},
      {"foo:/..//x", "foo:/.//x"},
      {"foo://u:p@h:1/p", "foo://u:p@h:1/p"},
      {"data:text/html,<b>A</b>", "data:text/html,<b>A</b>"},
      {"data:,\xC3\xA9", "data:,%C3%A9"},
      {"mailto:a@b?subject=x y#z", "mailto:a@b?subject=x%20y#z"},
      {"app://:80/", nullptr},
      {"app://a@/", nullptr},
  };
  // clang-format on
  for (const ParseCase& c : kCases)
    ExpectParses(c);
}

// The accessors return the canonical pieces, not what was typed: host in lower case, user name
// encoded, a default port gone. Refused texts yield empty parts throughout.
TEST(CanonicalUrlTest, Parts) {
  struct Case {
    const char* text;
    const char* scheme;
    // In encoded form: the user "a@b" is expected as "a%40b".
    const char* username;
    const char* password;
    const char* host;
    // Empty when the default port was dropped, even if the text named it; effective_port still
    // reports the number.
    const char* port;
    // Without the "/." that the spec puts in front of a path starting with two slashes:
    // "foo:/.//x" has the path "//x".
    const char* path;
    const char* query;  // nullptr: none
    const char* ref;    // nullptr: none
    // The explicit port, else the scheme's default, else -1; file and opaque URLs have none, so
    // they give -1.
    int effective_port;
    bool standard;
  };
  // clang-format off
  const Case kCases[] = {
      {"https://u:p@Example.com:8443/a/b?q=1#f", "https", "u", "p",
       "example.com", "8443", "/a/b", "q=1", "f", 8443, true},
      {"http://example.com", "http", "", "", "example.com", "", "/",
       nullptr, nullptr, 80, true},
      {"http://x/?#", "http", "", "", "x", "", "/", "", "", 80, true},
      {"HTTP://Us.Er:PW@Example.COM:80", "http", "Us.Er", "PW",
       "example.com", "", "/", nullptr, nullptr, 80, true},
      {"http://a@b@Host:1?x", "http", "a%40b", "", "host", "1", "/", "x",
       nullptr, 1, true},
      {"wss://x:443/", "wss", "", "", "x", "", "/", nullptr, nullptr, 443,
       true},
      {"ws://x:81/", "ws", "", "", "x", "81", "/", nullptr, nullptr, 81, true},
      {"ftp://x/", "ftp", "", "", "x", "", "/", nullptr, nullptr, 21, true},
      {"http://[::1]:80/", "http", "", "", "[::1]", "", "/", nullptr, nullptr,
       80, true},
      {"app://h:5/p", "app", "", "", "h", "5", "/p", nullptr, nullptr, 5,
       true},
      {"app://h/p", "app", "", "", "h", "", "/p", nullptr, nullptr, -1, true},
      {"app://devtools", "app", "", "", "devtools", "", "", nullptr, nullptr,
       -1, true},
      {"file:///tmp/x", "file", "", "", "", "", "/tmp/x", nullptr, nullptr, -1,
       true},
      {"mailto:a@b?s", "mailto", "", "", "", "", "a@b", "s", nullptr, -1,
       false},
      {"about:blank", "about", "", "", "", "", "blank", nullptr, nullptr, -1,
       false},
      {"foo:/x", "foo", "", "", "", "", "/x", nullptr, nullptr, -1, false},
      {"foo:/.//x", "foo", "", "", "", "", "//x", nullptr, nullptr, -1, false},
      {"not a url", "", "", "", "", "", "", nullptr, nullptr, -1, false},
      {"", "", "", "", "", "", "", nullptr, nullptr, -1, false},
  };
  // clang-format on
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    CanonicalUrl url(c.text);
    EXPECT_EQ(url.scheme(), c.scheme);
    EXPECT_EQ(url.username(), c.username);
    EXPECT_EQ(url.password(), c.password);
    EXPECT_EQ(url.host(), c.host);
    EXPECT_EQ(url.port(), c.port);
    EXPECT_EQ(url.path(), c.path);
    EXPECT_EQ(url.has_query(), c.query != nullptr);
    EXPECT_EQ(url.query(), c.query ? c.query : "");
    EXPECT_EQ(url.has_ref(), c.ref != nullptr);
    EXPECT_EQ(url.ref(), c.ref ? c.ref : "");
    EXPECT_EQ(url.EffectivePort(), c.effective_port);
    EXPECT_EQ(url.IsStandard(), c.standard);
  }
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

// The predicates look at the whole canonical scheme: "HTTPS" matches after folding, "httpx" does
// not match by prefix, and "https x" has no scheme at all because the text is refused.
TEST(CanonicalUrlTest, SchemePredicates) {
  struct Case {
    const char* text;
    // Web socket schemes do not count, although ws and wss share the default ports of http and
    // https.
    bool http_or_https;
    bool cryptographic;
  };
  // clang-format off
  const Case kCases[] = {
      {"http://x/", true, false},
      {"HTTPS://x/", true, true},
      {"wss://x/", false, true},
      {"ws://x/", false, false},
      {"httpx://x/", false, false},
      {"file:///", false, false},
      {"https x", false, false},
  };
  // clang-format on
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    CanonicalUrl url(c.text);
    EXPECT_EQ(url.SchemeIsHttpOrHttps(), c.http_or_https);
    EXPECT_EQ(url.SchemeIsCryptographic(), c.cryptographic);
  }
  EXPECT_TRUE(CanonicalUrl("Foo:x").SchemeIs("foo"));
  // The argument must be in lower case: the URL's scheme is folded, the caller's string is not.
  EXPECT_FALSE(CanonicalUrl("Foo:x").SchemeIs("Foo"));
  // A refused text has an empty scheme, yet asking for "" is still false, so SchemeIs() is more
  // than a comparison with scheme().
  EXPECT_FALSE(CanonicalUrl("foo x").SchemeIs(""));
}

// Shared by the two resolution tests below; every base in their tables must itself be a valid URL.
struct ResolveCase {
  const char* base;
  const char* relative;
  const char* spec;  // nullptr: does not resolve
};

// A relative path replaces what follows the base's last slash, then dot segments are resolved:
// "../g" against /b/c/d;p becomes /b/c/../g and so /b/g. A lone query keeps the base path, a lone
// fragment keeps path and query, and the base's own fragment is never carried over, as the empty
// text shows. A new authority replaces all of the old one, including credentials and port.
TEST(CanonicalUrlTest, ResolvesAgainstAHierarchicalBase) {
  // clang-format off
  const ResolveCase kCases[] = {
      {"http://a/b/c/d;p?q", "g:h", "g:h"},
      {"http://a/b/c/d;p?q", "g", "http://a/b/c/g"},
      {"http://a/b/c/d;p?q", "./g", "http://a/b/c/g"},
      {"http://a/b/c/d;p?q", "g/", "http://a/b/c/g/"},
      {"http://a/b/c/d;p?q", "/g", "http://a/g"},
      {"http://a/b/c/d;p?q", "//g", "http://g/"},
      {"http://a/b/c/d;p?q", "?y", "http://a/b/c/d;p?y"},
      {"http://a/b/c/d;p?q", "g?y", "http://a/b/c/g?y"},
      {"http://a/b/c/d;p?q", "#s", "http://a/b/c/d;p?q#s"},
      {"http://a/b/c/d;p?q", "g#s", "http://a/b/c/g#s"},
      {"http://a/b/c/d;p?q", ";x", "http://a/b/c/;x"},
      {"http://a/b/c/d;p?q", "", "http://a/b/c/d;p?q"},
      {"http://a/b/c/d;p?q#f", "", "http://a/b/c/d;p?q"},
      {"http://a/b/c/d;p?q", ".", "http://a/b/c/"},
      {"http://a/b/c/d;p?q", "..", "http://a/b/"},
      {"http://a/b/c/d;p?q", "../g", "http://a/b/g"},
      {"http://a/b/c/d;p?q", "../..", "http://a/"},
      {"http://a/b/c/d;p?q", "../../../../g", "http://a/g"},
      {"http://a/b/c/d;p?q", "/./g", "http://a/g"},
      {"http://a/b/c/d;p?q", "/../g", "http://a/g"},
      {"http://a/b/c/d;p?q", "g.", "http://a/b/c/g."},
      {"http://a/b/c/d;p?q", "..g", "http://a/b/c/..g"},
      {"http://a/b/c/d;p?q", "g;x=1/./y", "http://a/b/c/g;x=1/y"},
      {"http://a/b/c/d;p?q", "g/../h", "http://a/b/c/h"},
      {"http://a/b/c/d;p?q", "%2e%2E/g", "http://a/b/g"},
      // The base's scheme without slashes is still relative; another
      // special scheme's is not.
      {"http://a/b/c/d;p?q", "http:g", "http://a/b/c/g"},
      {"http://a/b/c/d;p?q", "http:/g", "http://a/g"},
      {"http://a/b/c/d;p?q", "https:g", "https://g/"},
      {"http://a/b/c/d;p?q", "\\\\g\\h", "http://g/h"},
      {"http://a/b/c/d;p?q", "  /g\t ", "http://a/g"},
      {"http://a/b/c/d;p?q", "HTTP://OTHER/x", "http://other/x"},
      {"http://a/b/c/d;p?q", "//", nullptr},
      {"http://a/b/c/d;p?q", "http://a b/", nullptr},
      // Credentials and port come along with the host.
      {"http://u:p@a:8080/b", "x", "http://u:p@a:8080/x"},
      {"http://u:p@a:8080/b", "?q", "http://u:p@a:8080/b?q"},
      {"http://u:p@a:8080/b", "//h/x", "http://h/x"},
      // Other schemes.
      {"foo://h/a/b", "c", "foo://h/a/c"},
      {"foo://h/a/b", "/c", "foo://h/c"},
      {"foo://h/a/b", "//g/c", "foo://g/c"},
      {"foo://h/a/b", "../../../c", "foo://h/c"},
      {"foo://h/a/b", "\\c", "foo://h/a/\\c"},
      {"foo:/a/b", "c", "foo:/a/c"},
      {"foo:/a/b", "//g", "foo://g"},
      {"vornelle-app://host/dir/index.html", "app.js",
       "vornelle-app://host/dir/app.js"},
  };
  // clang-format on
  for (const ResolveCase& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.base << " + \"" << c.relative << "\"");
    CanonicalUrl base(c.base);
    // Stops the whole test: with a base that does not parse, the results would say nothing about
    // relative resolution.
    ASSERT_TRUE(base.is_valid());
    CanonicalUrl url = base.Resolve(c.relative);
    if (!c.spec) {
      EXPECT_FALSE(url.is_valid()) << url.spec();
      // A failed resolution hands back the relative text as given, not a mixture with the base.
      EXPECT_EQ(url.spec(), c.relative);
      continue;
    }
    EXPECT_TRUE(url.is_valid());
    EXPECT_EQ(url.spec(), c.spec);
    EXPECT_EQ(CanonicalUrl(url.spec()), url);
  }
}

TEST(CanonicalUrlTest, ResolvesAgainstFileAndOpaqueBases) {
  // clang-format off
  const ResolveCase kCases[] = {
      {"file:///tmp/a", "b", "file:///tmp/b"},
      {"file:///tmp/a", "../../../x", "file:///x"},
      {"file:///tmp/a?q", "?r", "file:///tmp/a?r"},
      {"file:///tmp/a?q", "#f", "file:///tmp/a?q#f"},
      {"file:///tmp/a?q", "", "file:///tmp/a?q"},
      {"file://h/tmp/a", "/x", "file://h/x"},
      {"file://h/tmp/a", "//g/x", "file://g/x"},
      {"file:///C:/a/b", "x", "file:///C:/a/x"},
      {"file:///C:/a/b", "/x", "file:///C:/x"},
      {"file:///C:/a/b", "..\\..\\..\\y", "file:///C:/y"},
      {"file:///C:/a/b", "D|/x", "file:///D:/x"},
      // "D:" alone reads as a scheme.
      {"file:///C:/a/b", "D:/x", "d:/x"},
      {"file:///C:/a/b", "/D:/x", "file:///D:/x"},
      {"file:///C:/a/b", "//h/x", "file://h/x"},
      {"http://a/b", "file:x", "file:///x"},
      {"file:///tmp/a", "http:x", "http://x/"},
      // An opaque path takes only a fragment.
      {"about:blank", "#x", "about:blank#x"},
      {"data:text/plain,x?q#f", "#g", "data:text/plain,x?q#g"},
      {"about:blank", "x", nullptr},
      {"about:blank", "", nullptr},
      {"about:blank", "?q", nullptr},
      {"mailto:a@b", "https://x/", "https://x/"},
  };
  // clang-format on
  for (const ResolveCase& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.base << " + \"" << c.relative << "\"");
    CanonicalUrl base(c.base);
    ASSERT_TRUE(base.is_valid());
    CanonicalUrl url = base.Resolve(c.relative);
    if (!c.spec) {
      // Just validity is checked here; the text of a failed resolution is covered by the
      // hierarchical test.
      EXPECT_FALSE(url.is_valid()) << url.spec();
      continue;
    }
    EXPECT_EQ(url.spec(), c.spec);
  }
}

// With no usable base, Resolve() acts like parsing the text on its own: absolute texts are still
// canonicalized, anything else comes back invalid and unchanged.
TEST(CanonicalUrlTest, AnInvalidBaseResolvesOnlyAbsoluteTexts) {
  CanonicalUrl base("not a url");
  EXPECT_FALSE(base.Resolve("x").is_valid());
  EXPECT_EQ(base.Resolve("x").spec(), "x");
  EXPECT_EQ(base.Resolve("HTTP://X").spec(), "http://x/");
  // A default-constructed base behaves the same way as one made from a refused text.
  EXPECT_EQ(CanonicalUrl().Resolve("about:blank").spec(), "about:blank");
}

TEST(CanonicalUrlTest, WithoutRefAndPathForRequest) {
  struct Case {
    const char* text;
    const char* without_ref;
    // Starts with a slash only if the path does: "about:blank#x" gives "blank". Empty for a
    // refused text.
    const char* path_for_request;
  };
  // clang-format off
  const Case kCases[] = {
      {"http://x/p?q#r", "http://x/p?q", "/p?q"},
      {"http://x/#", "http://x/", "/"},
      {"http://x", "http://x/", "/"},
      {"http://x/a b?c d#e", "http://x/a%20b?c%20d", "/a%20b?c%20d"},
      {"http://x/p?", "http://x/p?", "/p?"},
      {"about:blank#x", "about:blank", "blank"},
      {"not a url#x", "not a url#x", ""},
  };
  // clang-format on
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    CanonicalUrl url(c.text);
    CanonicalUrl without_ref = url.WithoutRef();
    // In a refused text the "#" is no delimiter, so "not a url#x" stays whole while has_ref() is
    // still false.
    EXPECT_EQ(without_ref.spec(), c.without_ref);
    EXPECT_FALSE(without_ref.has_ref());
    // The refused row is left to the text and fragment checks above; equality is tested for valid
    // URLs only.
    if (url.is_valid()) {
      // Dropping the fragment must give the same URL as parsing the shorter text afresh, not
      // merely the same spelling.
      EXPECT_EQ(without_ref, CanonicalUrl(c.without_ref));
    }
    EXPECT_EQ(url.PathForRequest(), c.path_for_request);
  }
}

}  // namespace
}  // namespace engine

// Tests of the Set-Cookie parser, the cookie date format and the matching
// rules that decide which cookies a request carries.
#include "engine/net/cookies/cookie_util.h"

#include <string>

#include "gtest/gtest.h"

namespace engine {
namespace {

// A fixed "now" in whole seconds: 2026-06-01 12:00:00 UTC.
Time TestNow() {
  // 1780315200 is 20605.5 days of 86400 seconds, hence noon. Whole seconds matter: the cookie date
  // format holds no fractions, so an expiry derived from a fractional now could not survive the
  // trip through Expires in SerializedCookieReadsBackTheSame.
  return Time::UnixEpoch() + TimeDelta::FromSeconds(1780315200);
}

// The first four rows spell one moment in different ways and must give the same number. Two-digit
// years are completed by the parser: 21 reads as 2021, while 69 reads as 2069. The short time
// 1:2:3 is 3723 seconds past the midnight at 1623196800, which gives 1623200523.
TEST(CookieDateTest, ReadsTheFormatAndItsVariants) {
  struct Case {
    const char* text;
    int64_t unix_seconds;  // -1: refused
  };
  // clang-format off
  const Case cases[] = {
      {"Wed, 09 Jun 2021 10:18:14 GMT", 1623233894},
      {"Wednesday, 09-Jun-21 10:18:14 GMT", 1623233894},  // two-digit year
      {"Wed Jun  9 10:18:14 2021", 1623233894},           // asctime
      {"09 jun 2021 10:18:14", 1623233894},               // no weekday
      {"Thu, 01 Jan 1970 00:00:00 GMT", 0},
      {"Sat, 01-Jan-2000 08:00:00 GMT", 946713600},
      {"Tue, 01 Jan 69 00:00:00 GMT", 3124224000},        // 69 is 2069
      {"Wed, 09 Jun 2021 1:2:3 GMT", 1623200523},         // short time
      {"Wed, 31 Feb 2021 10:18:14 GMT", -1},              // no such day
      {"Wed, 09 Jun 2021 24:00:00 GMT", -1},              // hour out of range
      {"Wed, 09 Jun 1600 10:18:14 GMT", -1},              // before 1601
      {"Wed, 09 2021 10:18:14 GMT", -1},                  // no month
      {"Wed, Jun 2021 10:18:14 GMT", -1},                 // no day
      {"", -1},
      {"not a date", -1},
  };
  // clang-format on
  for (const Case& c : cases) {
    std::optional<Time> parsed = ParseCookieDate(c.text);
    // Zero must fall through to the accepted branch, since the epoch is a valid date with a row of
    // its own. -1 can mark refusal only as long as no row expects a date before 1970.
    if (c.unix_seconds < 0) {
      EXPECT_FALSE(parsed) << c.text;
      continue;
    }
    // ASSERT rather than EXPECT, because the next statement dereferences the optional. A failure
    // here ends the whole test, so later rows go unchecked.
    ASSERT_TRUE(parsed) << c.text;
    EXPECT_EQ((*parsed - Time::UnixEpoch()).InSeconds(), c.unix_seconds)
        << c.text;
  }
}

TEST(CookieDateTest, FormatReadsBack) {
  // The values are the epoch, a leap day in a century year, an ordinary date and 2099-12-31
  // 23:59:59, which lies beyond a signed 32-bit count. The int64_t{} wrappers give the braced list
  // a single element type, without which the loop would not compile.
  for (int64_t seconds : {int64_t{0}, int64_t{951782400} /* 2000-02-29 */,
                          int64_t{1623233894}, int64_t{4102444799}}) {
    Time time = Time::UnixEpoch() + TimeDelta::FromSeconds(seconds);
    std::string text = FormatCookieDate(time);
    // Compares an optional with a plain Time: an empty optional is unequal to any value, so a text
    // that fails to parse fails here without a dereference.
    EXPECT_EQ(ParseCookieDate(text), time) << text;
  }
  // The round trip alone would accept a wrong layout, because the parser also reads variants such
  // as a date with no weekday. This pins the exact text, including the weekday and the zero
  // padding.
  EXPECT_EQ(FormatCookieDate(Time::UnixEpoch()),
            "Thu, 01 Jan 1970 00:00:00 GMT");
}

// One accepted line and the fields it must yield. Lines that set a lifetime belong in
// LifetimeFromMaxAgeAndExpires, since the loop over these rows expects a session cookie.
struct AcceptedCase {
  const char* url;
  const char* line;
  const char* name;
  const char* value;
  const char* domain;
  // With no Path, or one that does not start with "/", this is the URL's path up to its last
  // slash: "/dir/page" and "/dir/" both give "/dir", and "/page" gives "/".
  const char* path;
  bool secure;
  bool http_only;
  // kUnspecified covers both a missing SameSite and an unknown value such as "bogus", which does
  // not cause a refusal.
  CookieSameSite same_site;
};

TEST(ParseSetCookieLineTest, AcceptedLines) {
  using S = CookieSameSite;
  // clang-format off
  const AcceptedCase cases[] = {
      {"http://example.com/", "a=b", "a", "b", "example.com", "/", false, false, S::kUnspecified},
      {"http://example.com/", "  a  =  b c  ", "a", "b c", "example.com", "/", false, false, S::kUnspecified},
      {"http://example.com/", "novalue", "", "novalue", "example.com", "/", false, false, S::kUnspecified},
      {"http://example.com/", "a=", "a", "", "example.com", "/", false, false, S::kUnspecified},
      {"http://example.com/", "a=b=c", "a", "b=c", "example.com", "/", false, false, S::kUnspecified},
      {"http://example.com/dir/page", "a=b", "a", "b", "example.com", "/dir", false, false, S::kUnspecified},
      {"http://example.com/dir/", "a=b", "a", "b", "example.com", "/dir", false, false, S::kUnspecified},
      {"http://example.com/page", "a=b", "a", "b", "example.com", "/", false, false, S::kUnspecified},
      {"http://example.com/dir/page", "a=b; Path=relative", "a", "b", "example.com", "/dir", false, false, S::kUnspecified},
      {"http://example.com/dir/page", "a=b; path=/other", "a", "b", "example.com", "/other", false, false, S::kUnspecified},
      {"http://www.example.com/", "a=b; Domain=example.com", "a", "b", ".example.com", "/", false, false, S::kUnspecified},
      {"http://www.example.com/", "a=b; Domain=.EXAMPLE.com", "a", "b", ".example.com", "/", false, false, S::kUnspecified},
      {"http://example.com/", "a=b; Domain=example.com", "a", "b", ".example.com", "/", false, false, S::kUnspecified},
      {"http://example.com/", "a=b; Domain=", "a", "b", "example.com", "/", false, false, S::kUnspecified},
      {"http://127.0.0.1/", "a=b; Domain=127.0.0.1", "a", "b", "127.0.0.1", "/", false, false, S::kUnspecified},
      {"http://com/", "a=b; Domain=com", "a", "b", "com", "/", false, false, S::kUnspecified},
      {"https://example.com/", "a=b; Secure; HttpOnly", "a", "b", "example.com", "/", true, true, S::kUnspecified},
      {"wss://example.com/", "a=b; secure", "a", "b", "example.com", "/", true, false, S::kUnspecified},
      {"https://example.com/", "a=b; SameSite=None; Secure", "a", "b", "example.com", "/", true, false, S::kNoRestriction},
      {"http://example.com/", "a=b; SameSite=lax", "a", "b", "example.com", "/", false, false, S::kLax},
      {"http://example.com/", "a=b; SameSite=STRICT", "a", "b", "example.com", "/", false, false, S::kStrict},
      {"http://example.com/", "a=b; SameSite=bogus", "a", "b", "example.com", "/", false, false, S::kUnspecified},
      {"https://example.com/", "__Secure-a=b; Secure; Domain=example.com", "__Secure-a", "b", ".example.com", "/", true, false, S::kUnspecified},
      {"https://example.com/x/y", "__Host-a=b; Secure; Path=/", "__Host-a", "b", "example.com", "/", true, false, S::kUnspecified},
      {"http://example.com/", "a=b; Unknown=1; ;", "a", "b", "example.com", "/", false, false, S::kUnspecified},
  };
  // clang-format on
  for (const AcceptedCase& c : cases) {
    // The field checks below do not say which row they belong to; the trace adds the URL and line
    // to each failure in this iteration. The std::string is needed because two char pointers
    // cannot be added.
    SCOPED_TRACE(std::string(c.url) + " " + c.line);
    ParsedCookieResult result =
        ParseSetCookieLine(c.line, CanonicalUrl(c.url), TestNow(), Time());
    // Stops before the dereference below and prints the refusal, which tells the reader which rule
    // turned the line away.
    ASSERT_TRUE(result.cookie) << CookieRefusalText(result.refusal);
    const CanonicalCookie& cookie = *result.cookie;
    EXPECT_EQ(cookie.name, c.name);
    EXPECT_EQ(cookie.value, c.value);
    EXPECT_EQ(cookie.domain, c.domain);
    EXPECT_EQ(cookie.path, c.path);
    EXPECT_EQ(cookie.secure, c.secure);
    EXPECT_EQ(cookie.http_only, c.http_only);
    EXPECT_EQ(cookie.same_site, c.same_site);
    // No row has Max-Age or Expires, so an expiry here would have come from misreading some other
    // attribute.
    EXPECT_FALSE(cookie.IsPersistent());
    // The creation time must be the now passed in, not a reading of the system clock.
    EXPECT_EQ(cookie.creation, TestNow());
  }
}

TEST(ParseSetCookieLineTest, RefusedLinesSayWhy) {
  using R = CookieRefusal;
  struct Case {
    const char* url;
    // A std::string because one line holds a NUL byte: as a char pointer it would end after "a=b"
    // and be accepted. The explicit length 5 in that row keeps the NUL and the "c" behind it.
    std::string line;
    CookieRefusal refusal;
  };
  // clang-format off
  const Case cases[] = {
      {"file:///tmp/x", "a=b", R::kInvalidUrl},
      {"data:text/plain,x", "a=b", R::kInvalidUrl},
      {"not a url", "a=b", R::kInvalidUrl},
      {"http://.122/x", "a=b", R::kInvalidUrl},  // found by fuzzing
      {"http://./", "a=b", R::kInvalidUrl},
      {"http://example.com/", "", R::kNoNameOrValue},
      {"http://example.com/", "=", R::kNoNameOrValue},
      {"http://example.com/", " ; Secure", R::kNoNameOrValue},
      {"http://example.com/", "a=b\nc", R::kControlCharacter},
      {"http://example.com/", std::string("a=b\0c", 5), R::kControlCharacter},
      {"http://example.com/", "a=b\x7f", R::kControlCharacter},
      {"http://example.com/", "a=b; Path=/\r", R::kControlCharacter},
      {"http://example.com/", "a=" + std::string(4096, 'v'), R::kNameValueTooLong},
      {"http://example.com/", "a=b\tc", R::kControlCharacter},  // no stored field holds a tab
      {"http://example.com/", "a=b; Domain=other.com", R::kDomainMismatch},
      {"http://example.com/", "a=b; Domain=www.example.com", R::kDomainMismatch},
      {"http://badexample.com/", "a=b; Domain=example.com", R::kDomainMismatch},
      {"http://www.example.co.uk/", "a=b; Domain=co.uk", R::kPublicSuffixDomain},
      {"http://www.example.com/", "a=b; Domain=com", R::kPublicSuffixDomain},
      {"http://127.0.0.1/", "a=b; Domain=0.0.1", R::kIpAddressDomain},
      {"http://127.0.0.1/", "a=b; Domain=127.0.0.2", R::kIpAddressDomain},
      {"http://example.com/", "a=b; Secure", R::kSecureFromInsecureUrl},
      {"ws://example.com/", "a=b; Secure", R::kSecureFromInsecureUrl},
      {"https://example.com/", "a=b; SameSite=None", R::kSameSiteNoneNeedsSecure},
      {"https://example.com/", "__Secure-a=b", R::kSecurePrefix},
      {"https://example.com/", "__secure-a=b", R::kSecurePrefix},
      {"https://example.com/", "__Host-a=b; Path=/", R::kHostPrefix},
      {"https://example.com/", "__Host-a=b; Secure; Domain=example.com", R::kHostPrefix},
      {"https://example.com/dir/x", "__Host-a=b; Secure", R::kHostPrefix},
      {"https://example.com/", "__Host-a=b; Secure; Path=/x", R::kHostPrefix},
      {"https://example.com/", "=__Secure-a; Secure", R::kPrefixInEmptyName},
      {"https://example.com/", "a;b=c", R::kNone},  // the nameless "a"
  };
  // clang-format on
  for (const Case& c : cases) {
    ParsedCookieResult result =
        ParseSetCookieLine(c.line, CanonicalUrl(c.url), TestNow(), Time());
    EXPECT_EQ(result.refusal, c.refusal) << c.url << " " << c.line;
    // Ties the two halves of the result together: a cookie is present exactly when the refusal is
    // kNone, so callers may test either one.
    EXPECT_EQ(result.cookie.has_value(), c.refusal == R::kNone)
        << c.url << " " << c.line;
  }
}

TEST(ParseSetCookieLineTest, LifetimeFromMaxAgeAndExpires) {
  const Time now = TestNow();
  // The cap counts from creation, here 2027-07-06 12:00 UTC. Max-Age=999999999 is about 11574 days
  // and is cut to these 400.
  const Time capped = now + kMaxCookieLifetime;
  // 2026-06-01 13:00:00 UTC, an hour after now.
  const char* kInAnHour = "Mon, 01 Jun 2026 13:00:00 GMT";
  struct Case {
    std::string line;
    // The response's Date. In the skewed row it is 10:00 while now is 12:00; Expires at 13:00
    // therefore means three hours, and the cookie ends at 15:00 on our clock. A null Time() leaves
    // Expires measured against now.
    Time server_time;
    Time expiry;  // null: a session cookie
  };
  // A Max-Age too large for 64 bits still counts as a number and is capped, whereas "abc" and an
  // empty value are ignored and leave a session cookie. Zero and negative ages both become the
  // epoch rather than now or a time before it.
  const Case cases[] = {
      {"a=b", Time(), Time()},
      {"a=b; Max-Age=60", Time(), now + TimeDelta::FromSeconds(60)},
      {"a=b; Max-Age=0", Time(), Time::UnixEpoch()},
      {"a=b; Max-Age=-5", Time(), Time::UnixEpoch()},
      {"a=b; Max-Age=abc", Time(), Time()},
      {"a=b; Max-Age=", Time(), Time()},
      {"a=b; Max-Age=99999999999999999999999", Time(), capped},
      {"a=b; Max-Age=999999999", Time(), capped},
      {std::string("a=b; Expires=") + kInAnHour, Time(),
       now + TimeDelta::FromHours(1)},
      // The server's clock is two hours behind ours: the cookie still lives
      // for the three hours the server meant.
      {std::string("a=b; Expires=") + kInAnHour, now - TimeDelta::FromHours(2),
       now + TimeDelta::FromHours(3)},
      {"a=b; Expires=Thu, 01 Jan 1970 00:00:00 GMT", Time(), Time::UnixEpoch()},
      {"a=b; Expires=Fri, 01 Jan 9999 00:00:00 GMT", Time(), capped},
      {"a=b; Expires=garbage", Time(), Time()},
      // Max-Age wins over Expires, in either order.
      {std::string("a=b; Max-Age=60; Expires=") + kInAnHour, Time(),
       now + TimeDelta::FromSeconds(60)},
      {std::string("a=b; Expires=") + kInAnHour + "; Max-Age=60", Time(),
       now + TimeDelta::FromSeconds(60)},
  };
  for (const Case& c : cases) {
    ParsedCookieResult result = ParseSetCookieLine(
        c.line, CanonicalUrl("http://example.com/"), now, c.server_time);
    // A malformed lifetime must not cost the cookie itself: the "abc" and "garbage" rows have to
    // pass here too.
    ASSERT_TRUE(result.cookie) << c.line;
    EXPECT_EQ(result.cookie->expiry, c.expiry) << c.line;
  }
}

TEST(ParseSetCookieLineTest, OverlongAttributeValuesAreIgnored) {
  // One byte over kMaxCookieAttributeValueSize. The Path below is also 1025 bytes, as its "/"
  // comes on top of 1024 letters. Had this Domain been taken into account, the line would be
  // refused as a mismatch with example.com.
  std::string long_domain(1025, 'a');
  ParsedCookieResult result = ParseSetCookieLine(
      "a=b; Domain=" + long_domain + "; Path=/" + std::string(1024, 'p'),
      CanonicalUrl("http://example.com/dir/x"), TestNow(), Time());
  ASSERT_TRUE(result.cookie);
  EXPECT_EQ(result.cookie->domain, "example.com");
  // An ignored Path acts as if it were absent, so the default from "/dir/x" applies rather than
  // "/".
  EXPECT_EQ(result.cookie->path, "/dir");
}

TEST(ParseSetCookieLineTest, SerializedCookieReadsBackTheSame) {
  // The lines cover what is easily lost in writing: the leading dot of a domain cookie, an expiry
  // at the epoch, priority and a missing name. For "=a=b" the leading "=" has to be written again,
  // or the text would read back as a cookie named "a".
  const char* lines[] = {
      "a=b",
      "n=v; Domain=example.com; Path=/x; Max-Age=100; Secure; HttpOnly",
      "n=v; SameSite=None; Secure; Priority=High",
      "nameless; SameSite=Strict; Max-Age=0",
      "=a=b",  // nameless, with an "=" in its value
      "__Host-h=1; Secure; Path=/; Priority=Low",
  };
  // Has to satisfy every line: https for Secure and SameSite=None, and a host below example.com
  // for the Domain attribute.
  const CanonicalUrl url("https://www.example.com/x/y");
  for (const char* line : lines) {
    ParsedCookieResult first = ParseSetCookieLine(line, url, TestNow(), Time());
    ASSERT_TRUE(first.cookie) << line;
    std::string again = SerializeSetCookieLine(*first.cookie);
    // Uses the same URL and now as the first parse, so host, default path and creation agree.
    // Max-Age=100 comes back as an Expires of 12:01:40, which equals the first expiry only when
    // read against the same clock.
    ParsedCookieResult second =
        ParseSetCookieLine(again, url, TestNow(), Time());
    ASSERT_TRUE(second.cookie) << again;
    EXPECT_EQ(*second.cookie, *first.cookie) << again;
  }
}

TEST(CookieMatchingTest, DomainAndPath) {
  struct DomainCase {
    const char* cookie_domain;
    const char* host;
    bool matches;
  };
  const DomainCase domains[] = {
      {"example.com", "example.com", true},
      {"example.com", "www.example.com", false},
      {".example.com", "example.com", true},
      {".example.com", "a.b.example.com", true},
      {".example.com", "badexample.com", false},
      {".0.0.1", "127.0.0.1", false},
      {"", "example.com", false},
  };
  for (const DomainCase& c : domains) {
    EXPECT_EQ(CookieDomainMatches(c.cookie_domain, c.host), c.matches)
        << c.cookie_domain << " " << c.host;
  }
  // A prefix counts only at a segment boundary: "/docs" covers "/docs/x" but not "/docsx". With
  // its trailing slash "/docs/" covers what lies below it but not "/docs" itself.
  struct PathCase {
    const char* cookie_path;
    const char* request_path;
    bool matches;
  };
  const PathCase paths[] = {
      {"/", "/anything", true},   {"/docs", "/docs", true},
      {"/docs", "/docs/x", true}, {"/docs/", "/docs/x", true},
      {"/docs", "/docsx", false}, {"/docs", "/", false},
      {"/docs/", "/docs", false},
  };
  for (const PathCase& c : paths) {
    EXPECT_EQ(CookiePathMatches(c.cookie_path, c.request_path), c.matches)
        << c.cookie_path << " " << c.request_path;
  }
}

TEST(CookieMatchingTest, RequestInclusionBySecureHttpOnlyAndSameSite) {
  // Fills the cookie directly, without the parser and its refusals. That allows combinations no
  // Set-Cookie line could produce, such as SameSite=None without Secure in the last row.
  auto make = [](bool secure, bool http_only, CookieSameSite same_site) {
    CanonicalCookie cookie;
    cookie.name = "a";
    cookie.value = "b";
    // The dot lets one cookie serve the rows on example.com and its subdomains, while example.org
    // falls outside it.
    cookie.domain = ".example.com";
    cookie.secure = secure;
    cookie.http_only = http_only;
    cookie.same_site = same_site;
    return cookie;
  };
  using S = CookieSameSite;
  struct Case {
    const char* label;
    CanonicalCookie cookie;
    const char* url;
    // Becomes site_for_cookies. Sites are compared by registrable domain, so a.example.com and
    // b.example.com are the same site. An empty string gives a URL with no site, which is treated
    // as cross-site.
    const char* site;
    // Together with the method this decides the lax rows: a cross-site request carries a lax
    // cookie when it is a top-level GET, but not as a POST or a subresource load. A strict cookie
    // stays behind even on the navigation.
    bool top_level;
    const char* method;
    // False stands for access by script, which must not see an http-only cookie; true stands for
    // the network.
    bool include_http_only;
    bool included;
  };
  // clang-format off
  const Case cases[] = {
      {"plain same-site", make(false, false, S::kUnspecified), "http://www.example.com/", "http://example.com/", false, "GET", true, true},
      {"secure over http", make(true, false, S::kUnspecified), "http://example.com/", "http://example.com/", false, "GET", true, false},
      {"secure over https", make(true, false, S::kUnspecified), "https://example.com/", "https://example.com/", false, "GET", true, true},
      {"secure over wss", make(true, false, S::kUnspecified), "wss://example.com/", "https://example.com/", false, "GET", true, true},
      {"http-only to script", make(false, true, S::kUnspecified), "http://example.com/", "http://example.com/", false, "GET", false, false},
      {"http-only to network", make(false, true, S::kUnspecified), "http://example.com/", "http://example.com/", false, "GET", true, true},
      {"strict cross-site navigation", make(false, false, S::kStrict), "http://example.com/", "http://other.org/", true, "GET", true, false},
      {"strict same-site subdomain", make(false, false, S::kStrict), "http://a.example.com/", "http://b.example.com/", false, "POST", true, true},
      {"lax cross-site navigation", make(false, false, S::kLax), "http://example.com/", "http://other.org/", true, "GET", true, true},
      {"lax cross-site POST navigation", make(false, false, S::kLax), "http://example.com/", "http://other.org/", true, "POST", true, false},
      {"lax cross-site subresource", make(false, false, S::kLax), "http://example.com/", "http://other.org/", false, "GET", true, false},
      {"unspecified acts as lax", make(false, false, S::kUnspecified), "http://example.com/", "http://other.org/", false, "GET", true, false},
      {"none cross-site", make(true, false, S::kNoRestriction), "https://example.com/", "https://other.org/", false, "POST", true, true},
      {"no site for cookies", make(false, false, S::kLax), "http://example.com/", "", false, "GET", true, false},
      {"other domain", make(false, false, S::kNoRestriction), "http://example.org/", "http://example.org/", false, "GET", true, false},
  };
  // clang-format on
  for (const Case& c : cases) {
    // same_site_inclusive keeps its default of false; setting it would bypass the same-site check
    // and make the cross-site rows meaningless.
    CookieAccessOptions options;
    options.site_for_cookies = CanonicalUrl(c.site);
    options.is_top_level_navigation = c.top_level;
    options.method = c.method;
    options.include_http_only = c.include_http_only;
    EXPECT_EQ(IsCookieIncludedInRequest(c.cookie, CanonicalUrl(c.url), options),
              c.included)
        << c.label;
  }
}

TEST(CookieMatchingTest, RegistrableDomains) {
  // "co.uk" is itself a public suffix, so the registrable domain takes one label more than it
  // would under "com".
  EXPECT_EQ(RegistrableDomainOrHost("a.b.example.co.uk"), "example.co.uk");
  // A leading dot is dropped, so a cookie's domain field can be passed in as it is stored.
  EXPECT_EQ(RegistrableDomainOrHost(".example.com"), "example.com");
  // A single label and the IP addresses below have no registrable domain and come back unchanged.
  EXPECT_EQ(RegistrableDomainOrHost("localhost"), "localhost");
  EXPECT_EQ(RegistrableDomainOrHost("127.0.0.1"), "127.0.0.1");
  EXPECT_EQ(RegistrableDomainOrHost("[::1]"), "[::1]");
  // IPv6 is recognised in its bracketed form, the one CookieHostOfUrl returns.
  EXPECT_TRUE(IsIpAddress("[::1]"));
  EXPECT_FALSE(IsIpAddress("example.com"));
}

}  // namespace
}  // namespace engine

// Cookie lines, dates and matching.
#include "engine/net/cookies/cookie_util.h"

#include <arpa/inet.h>
#include <libpsl.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/base/string_number_conversions.h"
#include "engine/base/string_util.h"

namespace engine {
namespace {

// Turns Set-Cookie lines and cookie dates into values and back, and decides which cookies are
// accepted and which go with a request. ParseSetCookieLine splits a line, settles lifetime, domain
// and path against the URL, and ends with CheckCanonicalCookieFields, whose rules need only the
// cookie itself. IsCookieIncludedInRequest joins the domain, path, scheme and same-site tests for
// sending. Throughout, a domain with a leading dot (".example.com") covers subdomains and one
// without is host-only. The functions keep no state and read no clock; times are passed in.
constexpr std::string_view kSecurePrefix = "__Secure-";
// Both prefixes are compared without regard to case, so "__host-id" is held to the same rules as
// "__Host-id".
constexpr std::string_view kHostPrefix = "__Host-";

bool IsCookieWhitespace(char c) {
  return c == ' ' || c == '\t';
}

// Returns a view into the caller's text, which must outlive it; text of blanks only gives an empty
// view.
std::string_view TrimCookieWhitespace(std::string_view text) {
  while (!text.empty() && IsCookieWhitespace(text.front()))
    text.remove_prefix(1);
  while (!text.empty() && IsCookieWhitespace(text.back()))
    text.remove_suffix(1);
  return text;
}

// Control characters other than the horizontal tab.
bool HasControlCharacter(std::string_view text) {
  for (char c : text) {
    // Where char is signed, bytes from 0x80 up are negative and would pass for control characters
    // without the cast, which would refuse UTF-8 values.
    auto byte = static_cast<unsigned char>(c);
    if ((byte < 0x20 && c != '\t') || byte == 0x7f)
      return true;
  }
  return false;
}

bool HasPrefixIgnoringCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() &&
         EqualsCaseInsensitiveASCII(text.substr(0, prefix.size()), prefix);
}

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
int64_t DaysFromCivil(int64_t year, unsigned month, unsigned day) {
  // Years are counted from March, which puts the leap day last; January and February belong to the
  // year before.
  year -= month <= 2;
  // An era is 400 years, or 146097 days. The adjustment rounds down for negative years, where
  // plain division would round towards zero.
  const int64_t era = (year >= 0 ? year : year - 399) / 400;
  const auto year_of_era = static_cast<unsigned>(year - era * 400);
  // With March as month 0, (153 * m + 2) / 5 is the number of days before month m: 31 for April (m
  // = 1), 306 for January (m = 10).
  const unsigned day_of_year =
      (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const unsigned day_of_era =
      year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  // 719468 is the count of days from 0000-03-01 to 1970-01-01. For 1970-01-01 itself, era 4 gives
  // 584388 and the day of the era is 135080, which add up to 719468, so the result is 0.
  return era * 146097 + static_cast<int64_t>(day_of_era) - 719468;
}

// The inverse of DaysFromCivil, with the same March-based years and eras. Day 0 gives day 306 of
// year 369 in era 4, which is month 10 from March, so 1 January 1970.
void CivilFromDays(int64_t days,
                   int64_t* year,
                   unsigned* month,
                   unsigned* day) {
  days += 719468;
  const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const auto day_of_era = static_cast<unsigned>(days - era * 146097);
  // The divisions take out the leap days before dividing by 365. The last one matters only on day
  // 146096, the final day of an era, which would otherwise land in year 400 instead of 399.
  const unsigned year_of_era = (day_of_era - day_of_era / 1460 +
                                day_of_era / 36524 - day_of_era / 146096) /
                               365;
  const unsigned day_of_year =
      day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  const unsigned mp = (5 * day_of_year + 2) / 153;
  *day = day_of_year - (153 * mp + 2) / 5 + 1;
  *month = mp < 10 ? mp + 3 : mp - 9;
  *year = static_cast<int64_t>(year_of_era) + era * 400 + (*month <= 2);
}

// The month must be 1 to 12, as it indexes the table. 2000 is a leap year and 1900 is not.
unsigned DaysInMonth(int64_t year, unsigned month) {
  static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30,
                                       31, 31, 30, 31, 30, 31};
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

// The position plus one is the month's number; ParseCookieDate compares the first three letters of
// a token with these.
constexpr const char* kMonthNames[] = {"jan", "feb", "mar", "apr",
                                       "may", "jun", "jul", "aug",
                                       "sep", "oct", "nov", "dec"};

// The colon is not a delimiter, so "08:49:37" stays one token, while the hyphen is, so "06-Nov-94"
// splits into three.
bool IsDateDelimiter(char c) {
  auto byte = static_cast<unsigned char>(c);
  return byte == 0x09 || (byte >= 0x20 && byte <= 0x2f) ||
         (byte >= 0x3b && byte <= 0x40) || (byte >= 0x5b && byte <= 0x60) ||
         (byte >= 0x7b && byte <= 0x7e);
}

// Reads 1 to |max_digits| digits at the start of |token| followed by nothing
// or a non-digit; the count of digits read, 0 when the token does not fit.
size_t ReadDigits(std::string_view token,
                  size_t min_digits,
                  size_t max_digits,
                  int* value) {
  size_t count = 0;
  int result = 0;
  while (count < token.size() && IsAsciiDigit(token[count])) {
    // A longer run of digits is refused rather than cut short, so "1994" cannot be taken for day
    // 19. The limit, at most 4 in the calls here, also keeps the int from overflowing.
    if (count == max_digits)
      return 0;
    result = result * 10 + (token[count] - '0');
    ++count;
  }
  if (count < min_digits)
    return 0;
  *value = result;
  return count;
}

// Takes one or two digits for each part and leaves the ranges to the caller. A failure can leave
// some outputs written ("12:30" sets hour and minute); ParseCookieDate uses them only after a
// later token has succeeded and set all three.
bool ReadTime(std::string_view token, int* hour, int* minute, int* second) {
  int* parts[] = {hour, minute, second};
  for (int i = 0; i < 3; ++i) {
    size_t count = ReadDigits(token, 1, 2, parts[i]);
    if (count == 0)
      return false;
    token.remove_prefix(count);
    if (i < 2) {
      if (token.empty() || token[0] != ':')
        return false;
      token.remove_prefix(1);
    }
  }
  return true;
}

// inet_pton does not take the brackets that a URL puts around an IPv6 address.
std::string HostWithoutBrackets(std::string_view host) {
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
    return std::string(host.substr(1, host.size() - 2));
  return std::string(host);
}

// The comparison is exact, so "get" does not count. The answer decides whether a cross-site
// top-level navigation carries Lax cookies.
bool IsSafeMethod(std::string_view method) {
  return method == "GET" || method == "HEAD" || method == "OPTIONS" ||
         method == "TRACE";
}

}  // namespace

// Returns string literals, which the caller must not free. There is no default case, so a compiler
// that warns about unhandled enumerators will point at a new one.
const char* CookieRefusalText(CookieRefusal refusal) {
  switch (refusal) {
    case CookieRefusal::kNone:
      return "stored";
    case CookieRefusal::kInvalidUrl:
      return "the URL cannot take cookies";
    case CookieRefusal::kNoNameOrValue:
      return "the cookie has neither a name nor a value";
    case CookieRefusal::kControlCharacter:
      return "the cookie holds a control character";
    case CookieRefusal::kInvalidField:
      return "a field of the cookie is malformed";
    case CookieRefusal::kNameValueTooLong:
      // The limit is spelled out here, apart from kMaxCookieNameValueSize, so a change of that
      // constant has to be made in this text too.
      return "the cookie's name and value are longer than 4096 bytes";
    case CookieRefusal::kDomainMismatch:
      return "the Domain attribute does not match the host";
    case CookieRefusal::kPublicSuffixDomain:
      return "the Domain attribute is a public suffix";
    case CookieRefusal::kIpAddressDomain:
      return "the Domain attribute names another address";
    case CookieRefusal::kSecureFromInsecureUrl:
      return "a Secure cookie cannot be set from an insecure URL";
    case CookieRefusal::kSameSiteNoneNeedsSecure:
      return "SameSite=None needs Secure";
    case CookieRefusal::kSecurePrefix:
      return "a \"__Secure-\" cookie needs Secure";
    case CookieRefusal::kHostPrefix:
      return "a \"__Host-\" cookie needs Secure, no Domain and Path=/";
    case CookieRefusal::kPrefixInEmptyName:
      return "a nameless cookie cannot look like a prefixed one";
    case CookieRefusal::kOverwriteSecure:
      return "an insecure URL cannot overwrite a Secure cookie";
    case CookieRefusal::kHttpOnlyFromScript:
      return "script cannot overwrite an HttpOnly cookie";
  }
  return "unknown";
}

// Splits the text at delimiters and gives each token to the first field still missing that it
// fits, in the order time, day, month, year. In "Sun, 06 Nov 1994 08:49:37 GMT", "Sun" and "GMT"
// fit nothing and are skipped. All four fields must turn up, in whatever order the text has them.
std::optional<Time> ParseCookieDate(std::string_view text) {
  bool found_time = false, found_day = false, found_month = false,
       found_year = false;
  int hour = 0, minute = 0, second = 0, day = 0, month = 0, year = 0;
  size_t pos = 0;
  while (pos < text.size()) {
    while (pos < text.size() && IsDateDelimiter(text[pos]))
      ++pos;
    size_t end = pos;
    while (end < text.size() && !IsDateDelimiter(text[end]))
      ++end;
    std::string_view token = text.substr(pos, end - pos);
    pos = end;
    if (token.empty())
      continue;
    // The day is tried before the year, so of two short numbers the first is the day: "06-Nov-94"
    // gives day 6 and year 94.
    if (!found_time && ReadTime(token, &hour, &minute, &second)) {
      found_time = true;
    } else if (!found_day && ReadDigits(token, 1, 2, &day)) {
      found_day = true;
    } else if (!found_month && token.size() >= 3 && [&] {
                 // Only the first three letters count, so "November" is read as "nov".
                 for (int i = 0; i < 12; ++i) {
                   if (EqualsCaseInsensitiveASCII(token.substr(0, 3),
                                                  kMonthNames[i])) {
                     month = i + 1;
                     return true;
                   }
                 }
                 return false;
               }()) {
      found_month = true;
    } else if (!found_year && ReadDigits(token, 2, 4, &year)) {
      found_year = true;
    }
  }
  if (!found_time || !found_day || !found_month || !found_year)
    return std::nullopt;
  // Two-digit years fall in 1970 to 2069: 94 becomes 1994 and 24 becomes 2024. Three-digit years
  // stay as they are and fail the check against 1601.
  if (year >= 70 && year <= 99)
    year += 1900;
  else if (year >= 0 && year <= 69)
    year += 2000;
  if (year < 1601 || day < 1 || hour > 23 || minute > 59 || second > 59)
    return std::nullopt;
  // A day past the end of its month, such as 29 February 2023, refuses the date instead of rolling
  // into the next month.
  if (static_cast<unsigned>(day) >
      DaysInMonth(year, static_cast<unsigned>(month))) {
    return std::nullopt;
  }
  int64_t days = DaysFromCivil(year, static_cast<unsigned>(month),
                               static_cast<unsigned>(day));
  // For 6 November 1994 08:49:37 this is 9075 * 86400 + 31777 = 784111777.
  int64_t seconds = days * 86400 + hour * 3600 + minute * 60 + second;
  return Time::UnixEpoch() + TimeDelta::FromSeconds(seconds);
}

std::string FormatCookieDate(Time time) {
  // Starts at Thursday because day 0, 1 January 1970, was one. The names are fixed here so that
  // the locale cannot change them.
  static constexpr const char* kWeekdays[] = {"Thu", "Fri", "Sat", "Sun",
                                              "Mon", "Tue", "Wed"};
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr",
                                            "May", "Jun", "Jul", "Aug",
                                            "Sep", "Oct", "Nov", "Dec"};
  int64_t seconds = (time - Time::UnixEpoch()).InSeconds();
  // Rounds down for times before 1970: second -1 gives day -1 and second 86399 of it, which is
  // 23:59:59 on 31 December 1969.
  int64_t days = seconds >= 0 ? seconds / 86400 : (seconds - 86399) / 86400;
  int64_t second_of_day = seconds - days * 86400;
  int64_t year = 0;
  unsigned month = 0, day = 0;
  CivilFromDays(days, &year, &month, &day);
  // The remainder of a negative number can be negative, so 7 is added first: day -1 gives index 6,
  // a Wednesday.
  int64_t weekday = ((days % 7) + 7) % 7;
  char buffer[64];
  std::snprintf(buffer, sizeof(buffer), "%s, %02u %s %04lld %02d:%02d:%02d GMT",
                kWeekdays[weekday], day, kMonths[month - 1],
                static_cast<long long>(year),
                static_cast<int>(second_of_day / 3600),
                static_cast<int>(second_of_day / 60 % 60),
                static_cast<int>(second_of_day % 60));
  return buffer;
}

// Guards both directions: ParseSetCookieLine refuses a line and IsCookieIncludedInRequest
// withholds a cookie when this is false. WebSocket URLs count because their handshake is an HTTP
// request.
bool IsCookieableUrl(const CanonicalUrl& url) {
  if (!url.is_valid())
    return false;
  // A host-only cookie's domain is the host: one starting with "." would
  // read as a domain cookie.
  std::string host = CookieHostOfUrl(url);
  if (host.empty() || host[0] == '.')
    return false;
  return url.SchemeIsHttpOrHttps() || url.SchemeIs("ws") || url.SchemeIs("wss");
}

// Only one final dot is removed. The host "." becomes empty, which IsCookieableUrl refuses.
std::string CookieHostOfUrl(const CanonicalUrl& url) {
  std::string host(url.host());
  // A fully qualified name with its root dot is the same host.
  if (!host.empty() && host.back() == '.')
    host.pop_back();
  return host;
}

// The result starts with "/" in every case, as the path matching expects.
std::string CookiePathOfUrl(const CanonicalUrl& url) {
  std::string_view path = url.path();
  if (!url.IsStandard() || path.empty() || path[0] != '/')
    return "/";
  return std::string(path);
}

bool IsSecureCookieUrl(const CanonicalUrl& url) {
  return url.is_valid() && url.SchemeIsCryptographic();
}

bool IsIpAddress(std::string_view host) {
  std::string bare = HostWithoutBrackets(host);
  // Sixteen bytes hold an IPv6 address, the larger of the two kinds.
  unsigned char address[16];
  return inet_pton(AF_INET, bare.c_str(), address) == 1 ||
         inet_pton(AF_INET6, bare.c_str(), address) == 1;
}

// "a.example.com" and ".example.com" both give "example.com". A name that is itself a public
// suffix has no registrable domain and comes back as it is.
std::string RegistrableDomainOrHost(std::string_view host) {
  std::string name(host);
  // An address is returned whole, since the suffix rules would treat its last numbers as a domain
  // name.
  if (name.empty() || IsIpAddress(name))
    return name;
  if (name.front() == '.')
    name.erase(0, 1);
  // The result points into name, so it is copied into a new string before name goes away.
  const char* registrable = psl_registrable_domain(psl_builtin(), name.c_str());
  return registrable ? std::string(registrable) : name;
}

// Compares bytes, so both sides must already be in lower case; ParseSetCookieLine lowers the
// Domain attribute for this.
bool CookieDomainMatches(std::string_view cookie_domain,
                         std::string_view host) {
  if (cookie_domain.empty())
    return false;
  if (cookie_domain[0] != '.')
    return cookie_domain == host;
  if (IsIpAddress(host))
    return false;
  std::string_view bare = cookie_domain.substr(1);
  // The dot takes part in the suffix test: ".example.com" matches example.com and a.example.com
  // but not badexample.com.
  return host == bare ||
         (host.size() > cookie_domain.size() && EndsWith(host, cookie_domain));
}

bool CookiePathMatches(std::string_view cookie_path,
                       std::string_view request_path) {
  if (cookie_path.empty() || !StartsWith(request_path, cookie_path))
    return false;
  // The prefix has to end at a segment: "/a" matches "/a" and "/a/b" but not "/ab". The index is
  // in range because a request path of equal length was accepted by the first test.
  return request_path.size() == cookie_path.size() ||
         cookie_path.back() == '/' || request_path[cookie_path.size()] == '/';
}

// Gives the directory of the URL's path without its final slash: "/a/b" gives "/a", "/a/" gives
// "/a", and "/a" gives "/".
std::string DefaultCookiePath(std::string_view url_path) {
  if (url_path.empty() || url_path[0] != '/')
    return "/";
  size_t last_slash = url_path.rfind('/');
  if (last_slash == 0)
    return "/";
  return std::string(url_path.substr(0, last_slash));
}

// Checks what can be judged from the cookie alone, without assuming that it came from a parsed
// line. The order of the checks decides which refusal is reported when several apply.
CookieRefusal CheckCanonicalCookieFields(const CanonicalCookie& cookie) {
  if (cookie.name.empty() && cookie.value.empty())
    return CookieRefusal::kNoNameOrValue;
  for (const std::string* field :
       {&cookie.name, &cookie.value, &cookie.domain, &cookie.path}) {
    for (char c : *field) {
      auto byte = static_cast<unsigned char>(c);
      // Stricter than HasControlCharacter, as a tab is refused too. A line with a tab inside its
      // value passes the parser's first check and is refused here, while tabs at the ends have
      // been trimmed by then.
      if (byte < 0x20 || byte == 0x7f)
        return CookieRefusal::kControlCharacter;
    }
    // A semicolon would end the field early once the cookie is written out as a line.
    if (field->find(';') != std::string::npos)
      return CookieRefusal::kInvalidField;
  }
  // A "=" in the name would move the split between name and value when the line is read again; in
  // the value it does no harm, as the first "=" splits.
  if (cookie.name.find('=') != std::string::npos || cookie.domain.empty() ||
      cookie.domain == "." || cookie.path.empty() || cookie.path[0] != '/') {
    return CookieRefusal::kInvalidField;
  }
  // The parser trims blanks at both ends, so a cookie holding them would read back as a different
  // one.
  if (TrimCookieWhitespace(cookie.name).size() != cookie.name.size() ||
      TrimCookieWhitespace(cookie.value).size() != cookie.value.size()) {
    return CookieRefusal::kInvalidField;
  }
  if (cookie.name.size() + cookie.value.size() > kMaxCookieNameValueSize)
    return CookieRefusal::kNameValueTooLong;
  if (cookie.domain.size() > kMaxCookieAttributeValueSize ||
      cookie.path.size() > kMaxCookieAttributeValueSize) {
    return CookieRefusal::kInvalidField;
  }
  if (cookie.same_site == CookieSameSite::kNoRestriction && !cookie.secure)
    return CookieRefusal::kSameSiteNoneNeedsSecure;
  if (HasPrefixIgnoringCase(cookie.name, kSecurePrefix) && !cookie.secure)
    return CookieRefusal::kSecurePrefix;
  // The prefix promises a cookie tied to one host and its whole path, which a Domain or a narrower
  // path would break.
  if (HasPrefixIgnoringCase(cookie.name, kHostPrefix) &&
      (!cookie.secure || !cookie.IsHostOnly() || cookie.path != "/")) {
    return CookieRefusal::kHostPrefix;
  }
  // A nameless cookie goes out as its bare value, so a value of "__Host-id=1" would look to the
  // server like a cookie of that name.
  if (cookie.name.empty() &&
      (HasPrefixIgnoringCase(cookie.value, kSecurePrefix) ||
       HasPrefixIgnoringCase(cookie.value, kHostPrefix))) {
    return CookieRefusal::kPrefixInEmptyName;
  }
  return CookieRefusal::kNone;
}

// Reads the name and value, then the attributes, then settles lifetime, domain and path, and stops
// at the first refusal. |now| is the local time that the lifetime counts from; |server_time| may
// be null.
ParsedCookieResult ParseSetCookieLine(std::string_view line,
                                      const CanonicalUrl& url,
                                      Time now,
                                      Time server_time) {
  ParsedCookieResult result;
  // The cookie is put into the result only at the very end, so a refusal carries no half-read one.
  auto refuse = [&result](CookieRefusal refusal) {
    result.refusal = refusal;
    return result;
  };
  if (!IsCookieableUrl(url))
    return refuse(CookieRefusal::kInvalidUrl);
  if (HasControlCharacter(line))
    return refuse(CookieRefusal::kControlCharacter);

  size_t pair_end = line.find(';');
  std::string_view pair = line.substr(0, pair_end);
  std::string_view attributes = pair_end == std::string_view::npos
                                    ? std::string_view()
                                    : line.substr(pair_end + 1);
  CanonicalCookie cookie;
  // Only the first "=" splits, so "a=b=c" is a with the value "b=c". Without one, the whole pair
  // is the value of a nameless cookie.
  if (size_t equals = pair.find('='); equals != std::string_view::npos) {
    cookie.name = TrimCookieWhitespace(pair.substr(0, equals));
    cookie.value = TrimCookieWhitespace(pair.substr(equals + 1));
  } else {
    cookie.value = TrimCookieWhitespace(pair);
  }
  if (cookie.name.empty() && cookie.value.empty())
    return refuse(CookieRefusal::kNoNameOrValue);
  if (cookie.name.size() + cookie.value.size() > kMaxCookieNameValueSize)
    return refuse(CookieRefusal::kNameValueTooLong);

  // Kept apart from the cookie until all attributes are read, because a later one replaces an
  // earlier one of the same name and Max-Age beats Expires in either order.
  std::optional<Time> expires;
  std::optional<int64_t> max_age;
  std::optional<std::string> domain_attribute;
  std::optional<std::string> path_attribute;
  while (!attributes.empty()) {
    size_t end = attributes.find(';');
    std::string_view attribute = attributes.substr(0, end);
    attributes = end == std::string_view::npos ? std::string_view()
                                               : attributes.substr(end + 1);
    size_t equals = attribute.find('=');
    std::string_view name = TrimCookieWhitespace(attribute.substr(0, equals));
    std::string_view value =
        equals == std::string_view::npos
            ? std::string_view()
            : TrimCookieWhitespace(attribute.substr(equals + 1));
    // Applies to every attribute, so even Secure is dropped when it carries an overlong value.
    if (value.size() > kMaxCookieAttributeValueSize)
      continue;  // ignored, as an attribute the store cannot keep
    if (EqualsCaseInsensitiveASCII(name, "expires")) {
      // An unreadable date leaves an earlier Expires in force.
      if (std::optional<Time> date = ParseCookieDate(value))
        expires = date;
    } else if (EqualsCaseInsensitiveASCII(name, "max-age")) {
      std::string_view digits = value;
      bool negative = !digits.empty() && digits[0] == '-';
      if (negative)
        digits.remove_prefix(1);
      bool all_digits = !digits.empty();
      for (char c : digits)
        all_digits = all_digits && IsAsciiDigit(c);
      // "+5", "1.5" and an empty value are ignored and leave an earlier Max-Age in force.
      if (!all_digits)
        continue;
      int64_t seconds = 0;
      if (!StringToInt64(digits, &seconds))
        seconds = time_internal::kMax;  // more digits than fit: for ever
      // A negative age of whatever size means already expired, so -1 stands for them all.
      max_age = negative ? -1 : seconds;
    } else if (EqualsCaseInsensitiveASCII(name, "domain")) {
      // An empty Domain counts as not given, and an earlier one stays.
      if (value.empty())
        continue;
      if (value[0] == '.')
        value.remove_prefix(1);
      domain_attribute = ToLowerASCII(value);
    } else if (EqualsCaseInsensitiveASCII(name, "path")) {
      // Unlike an empty Domain, an unusable Path cancels an earlier one, and the default path
      // applies.
      if (value.empty() || value[0] != '/')
        path_attribute.reset();
      else
        path_attribute = std::string(value);
    } else if (EqualsCaseInsensitiveASCII(name, "secure")) {
      cookie.secure = true;
    } else if (EqualsCaseInsensitiveASCII(name, "httponly")) {
      cookie.http_only = true;
    } else if (EqualsCaseInsensitiveASCII(name, "samesite")) {
      // An unknown value resets the policy to unspecified, even after an earlier valid SameSite.
      if (EqualsCaseInsensitiveASCII(value, "none"))
        cookie.same_site = CookieSameSite::kNoRestriction;
      else if (EqualsCaseInsensitiveASCII(value, "lax"))
        cookie.same_site = CookieSameSite::kLax;
      else if (EqualsCaseInsensitiveASCII(value, "strict"))
        cookie.same_site = CookieSameSite::kStrict;
      else
        cookie.same_site = CookieSameSite::kUnspecified;
    } else if (EqualsCaseInsensitiveASCII(name, "priority")) {
      if (EqualsCaseInsensitiveASCII(value, "low"))
        cookie.priority = CookiePriority::kLow;
      else if (EqualsCaseInsensitiveASCII(value, "high"))
        cookie.priority = CookiePriority::kHigh;
      else
        cookie.priority = CookiePriority::kMedium;
    }
  }

  // Lifetime: Max-Age wins; Expires is read against the server's clock.
  const Time cap = now + kMaxCookieLifetime;
  // With neither attribute the expiry stays unset, which makes a session cookie.
  if (max_age) {
    // The epoch serves as a time already past, so the store deletes the cookie this one would
    // replace.
    if (*max_age <= 0)
      cookie.expiry = Time::UnixEpoch();
    else
      cookie.expiry = std::min(now + TimeDelta::FromSeconds(*max_age), cap);
  } else if (expires) {
    // The lifetime is measured on the server's clock and applied to ours: with a server 10 minutes
    // ahead and Expires one hour after its own time, the cookie lasts one hour from now.
    Time expiry =
        server_time.is_null() ? *expires : now + (*expires - server_time);
    if (expiry <= Time::UnixEpoch())
      expiry = Time::UnixEpoch();
    cookie.expiry = std::min(expiry, cap);
  }

  const std::string host = CookieHostOfUrl(url);
  if (domain_attribute) {
    std::string& domain = *domain_attribute;
    if (IsIpAddress(host) || IsIpAddress(domain)) {
      // An address matches only itself, with or without brackets: Domain=::1 is accepted on [::1].
      if (domain != host && domain != HostWithoutBrackets(host))
        return refuse(CookieRefusal::kIpAddressDomain);
      cookie.domain = host;  // host-only on the address itself
    } else if (psl_is_public_suffix(psl_builtin(), domain.c_str())) {
      // A host on a public suffix may not set cookies for the whole suffix: a.co.uk is refused
      // Domain=co.uk. The host co.uk itself may name it, but gets a host-only cookie.
      if (domain != host)
        return refuse(CookieRefusal::kPublicSuffixDomain);
      cookie.domain = host;
    } else {
      if (!CookieDomainMatches("." + domain, host))
        return refuse(CookieRefusal::kDomainMismatch);
      cookie.domain = "." + domain;
    }
  } else {
    // Without a leading dot, the cookie goes back to this exact host only.
    cookie.domain = host;
  }
  cookie.path = path_attribute ? *path_attribute
                               : DefaultCookiePath(CookiePathOfUrl(url));

  if (cookie.secure && !IsSecureCookieUrl(url))
    return refuse(CookieRefusal::kSecureFromInsecureUrl);
  // Has to be tested here: on an address or a public suffix the Domain attribute still ends in a
  // host-only domain, so the field check could not tell that one was given.
  if (HasPrefixIgnoringCase(cookie.name, kHostPrefix) && domain_attribute)
    return refuse(CookieRefusal::kHostPrefix);
  if (CookieRefusal refusal = CheckCanonicalCookieFields(cookie);
      refusal != CookieRefusal::kNone) {
    return refuse(refusal);
  }
  cookie.creation = now;
  cookie.last_access = now;
  result.cookie = std::move(cookie);
  return result;
}

// Writes a line that ParseSetCookieLine can read back for a URL of the cookie's host. The expiry
// is written as a date in whole seconds, and a session cookie gets none.
std::string SerializeSetCookieLine(const CanonicalCookie& cookie) {
  // A nameless cookie keeps its "=", so a value holding one reads back whole.
  std::string line = cookie.name + "=" + cookie.value;
  // The stored leading dot is left out. A host-only cookie must have no Domain at all, since
  // naming its host would open it to subdomains.
  if (!cookie.IsHostOnly())
    line += "; Domain=" + cookie.domain.substr(1);
  line += "; Path=" + cookie.path;
  if (cookie.IsPersistent())
    line += "; Expires=" + FormatCookieDate(cookie.expiry);
  if (cookie.secure)
    line += "; Secure";
  if (cookie.http_only)
    line += "; HttpOnly";
  switch (cookie.same_site) {
    case CookieSameSite::kUnspecified:
      // Nothing is written, so the cookie reads back as unspecified rather than as Lax.
      break;
    case CookieSameSite::kNoRestriction:
      line += "; SameSite=None";
      break;
    case CookieSameSite::kLax:
      line += "; SameSite=Lax";
      break;
    case CookieSameSite::kStrict:
      line += "; SameSite=Strict";
      break;
  }
  if (cookie.priority == CookiePriority::kLow)
    line += "; Priority=Low";
  else if (cookie.priority == CookiePriority::kHigh)
    line += "; Priority=High";
  return line;
}

// Does not look at the expiry, so callers have to drop expired cookies themselves.
bool IsCookieIncludedInRequest(const CanonicalCookie& cookie,
                               const CanonicalUrl& url,
                               const CookieAccessOptions& options) {
  if (!IsCookieableUrl(url))
    return false;
  if (!CookieDomainMatches(cookie.domain, CookieHostOfUrl(url)) ||
      !CookiePathMatches(cookie.path, CookiePathOfUrl(url))) {
    return false;
  }
  if (cookie.secure && !IsSecureCookieUrl(url))
    return false;
  if (cookie.http_only && !options.include_http_only)
    return false;
  // SameSite=None or an inclusive lookup skips the site tests, but only after domain, path, Secure
  // and HttpOnly have passed.
  if (options.same_site_inclusive ||
      cookie.same_site == CookieSameSite::kNoRestriction) {
    return true;
  }
  // Sites are compared by registrable domain, without the scheme: a.example.com and example.com
  // are one site. A site that cannot take cookies, such as an invalid URL, counts as cross-site.
  bool same_site =
      IsCookieableUrl(options.site_for_cookies) &&
      RegistrableDomainOrHost(CookieHostOfUrl(url)) ==
          RegistrableDomainOrHost(CookieHostOfUrl(options.site_for_cookies));
  if (same_site)
    return true;
  if (cookie.same_site == CookieSameSite::kStrict)
    return false;
  // Lax, and unspecified treated as lax: cross-site top-level safe requests.
  return options.is_top_level_navigation && IsSafeMethod(options.method);
}

}  // namespace engine

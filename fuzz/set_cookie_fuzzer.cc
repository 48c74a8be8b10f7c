// Fuzzes the Set-Cookie parser. Input: a URL line, then the Set-Cookie value.
// No line crashes; a line is refused exactly when no cookie comes out; a
// parsed cookie passes the canonical checks, and its re-serialised line
// parses back to the same cookie.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/base/check.h"
#include "engine/base/time.h"
#include "engine/content/common/canonical_url.h"
#include "engine/net/cookies/cookie_util.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  size_t newline = input.find('\n');
  std::string_view url_text = input.substr(0, newline);
  std::string_view line = newline == std::string_view::npos
                              ? std::string_view()
                              : input.substr(newline + 1);
  const engine::CanonicalUrl url(url_text);
  // Whole seconds, so Max-Age lifetimes survive the Expires date format.
  const engine::Time now =
      engine::Time::UnixEpoch() + engine::TimeDelta::FromSeconds(1780315200);
  const engine::Time server_time =
      size % 2 ? engine::Time() : now - engine::TimeDelta::FromHours(3);

  engine::ParsedCookieResult parsed =
      engine::ParseSetCookieLine(line, url, now, server_time);
  CHECK_EQ(parsed.cookie.has_value(),
           parsed.refusal == engine::CookieRefusal::kNone);
  if (!parsed.cookie)
    return 0;
  const engine::CanonicalCookie& cookie = *parsed.cookie;
  CHECK(engine::CheckCanonicalCookieFields(cookie) ==
        engine::CookieRefusal::kNone);
  CHECK(
      engine::CookieDomainMatches(cookie.domain, engine::CookieHostOfUrl(url)));

  std::string again = engine::SerializeSetCookieLine(cookie);
  engine::ParsedCookieResult reparsed =
      engine::ParseSetCookieLine(again, url, now, engine::Time());
  CHECK(reparsed.cookie.has_value());
  CHECK(*reparsed.cookie == cookie);
  return 0;
}

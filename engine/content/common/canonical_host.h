// The host part of a URL in canonical form: domains (lower case, non-ASCII
// labels to punycode), IPv4 addresses in their numeric forms and bracketed
// IPv6 addresses. Used by CanonicalUrl, the tree's one URL parser; other code
// reads hosts through CanonicalUrl::host().
#ifndef ENGINE_CONTENT_COMMON_CANONICAL_HOST_H_
#define ENGINE_CONTENT_COMMON_CANONICAL_HOST_H_

#include <optional>
#include <string>
#include <string_view>

namespace engine {

// The host of a URL of a scheme with an authority of its own (http, https,
// ws, wss, ftp, file): |text| is percent-decoded, read as UTF-8, mapped to
// ASCII (lower case, punycode for non-ASCII labels) and checked; a text that
// ends in a number is read as an IPv4 address ("0x7f.1" is "127.0.0.1");
// "[...]" is an IPv6 address, written compressed ("[::1]"). nullopt when the
// host is no valid host: empty, bad UTF-8, a code point no host may hold, a
// label IDNA refuses, an out-of-range IPv4 number or a malformed IPv6
// address. Pure function, any thread.
std::optional<std::string> CanonicalizeSpecialHost(std::string_view text);

// The host of a URL of any other scheme ("app://Host/"): "[...]" is an IPv6
// address as above; anything else is kept as given, lower case (ASCII
// letters, escapes included) with bytes outside printable ASCII
// percent-encoded ("%c3%a9"). nullopt when the host holds a code point no
// host may hold (space, "#", "/", ":", "<", ">", "?", "@", "[", "\", "]",
// "^", "|", NUL, tab, newline).
std::optional<std::string> CanonicalizeOpaqueHost(std::string_view text);

}  // namespace engine

#endif  // ENGINE_CONTENT_COMMON_CANONICAL_HOST_H_

// Canonical URL texts: a state machine reads the text (against a base for
// relative references) into a record of parts, which is written back out in
// canonical form.
#include "engine/content/common/canonical_url.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/base/string_util.h"
#include "engine/content/common/canonical_host.h"

namespace engine {

namespace internal {

// A URL as parts, before it is written out. |host| is canonical already.
struct UrlRecord {
  // Lower case and without the colon. IsSpecialScheme() and DefaultPort() compare it byte for
  // byte, so any other spelling would miss the table.
  std::string scheme;
  // User name and password are stored percent-encoded already, so Assign() writes them out as they
  // stand.
  std::string username;
  std::string password;
  std::optional<std::string> host;
  // -1 when none (or the scheme's default).
  int port = -1;
  // The opaque path of a URL such as "mailto:x" lives in path[0].
  bool opaque_path = false;
  std::vector<std::string> path;
  // Present but empty differs from absent: "x:y?" keeps its "?" when written out, "x:y" has none.
  // The same holds for the fragment.
  std::optional<std::string> query;
  std::optional<std::string> fragment;
};

}  // namespace internal

using internal::UrlRecord;

namespace {

// Lies outside 0..255, the range of an input byte, so it cannot be mistaken for one.
constexpr int kEndOfInput = -1;

struct SpecialScheme {
  std::string_view name;
  // -1 when the scheme has no default port, the same value DefaultPort() returns for a scheme not
  // in the table.
  int default_port;
};
// clang-format off
constexpr std::array<SpecialScheme, 6> kSpecialSchemes = {{
    {"ftp", 21},
    {"file", -1},
    {"http", 80},
    {"https", 443},
    {"ws", 80},
    {"wss", 443},
}};
// clang-format on

bool IsSpecialScheme(std::string_view scheme) {
  // The comparison is exact, so |scheme| must be lower case already; kScheme lowers each letter as
  // it collects it.
  for (const SpecialScheme& special : kSpecialSchemes) {
    if (special.name == scheme)
      return true;
  }
  return false;
}

int DefaultPort(std::string_view scheme) {
  for (const SpecialScheme& special : kSpecialSchemes) {
    if (special.name == scheme)
      return special.default_port;
  }
  return -1;
}

// The sets of bytes each part percent-encodes. Every set holds the C0
// controls and all bytes past 0x7E (so UTF-8 is encoded byte by byte).
enum class EncodeSet {
  // The sets are not a single chain: kSpecialQuery, kPath and kUserinfo build on kQuery, but
  // kFragment stands apart, since it has "`" and lacks "#".
  kC0Control,
  kFragment,
  kQuery,
  kSpecialQuery,
  kPath,
  kUserinfo
};

bool InEncodeSet(unsigned char c, EncodeSet set) {
  // Shared by all sets and tested first, so the cases below only list printable characters. No set
  // lists "%", so escapes already in the text pass through and canonical text is not encoded a
  // second time when it is parsed again.
  if (c < 0x20 || c > 0x7E)
    return true;
  switch (set) {
    case EncodeSet::kC0Control:
      return false;
    case EncodeSet::kFragment:
      return c == ' ' || c == '"' || c == '<' || c == '>' || c == '`';
    case EncodeSet::kQuery:
      return c == ' ' || c == '"' || c == '#' || c == '<' || c == '>';
    case EncodeSet::kSpecialQuery:
      // The single quote is the only difference from kQuery, so "?a'b" becomes "?a%27b" for http
      // but stays as it is for "foo:".
      return InEncodeSet(c, EncodeSet::kQuery) || c == '\'';
    case EncodeSet::kPath:
      return InEncodeSet(c, EncodeSet::kQuery) || c == '?' || c == '^' ||
             c == '`' || c == '{' || c == '}';
    case EncodeSet::kUserinfo:
      return InEncodeSet(c, EncodeSet::kPath) || c == '/' || c == ':' ||
             c == ';' || c == '=' || c == '@' || c == '[' || c == '\\' ||
             c == ']' || c == '|';
  }
  return false;
}

void AppendEncoded(char c, EncodeSet set, std::string* out) {
  // The cast matters where char is signed: a byte such as 0xC3 would be negative there and could
  // not index kHex below.
  const auto byte = static_cast<unsigned char>(c);
  if (!InEncodeSet(byte, set)) {
    out->push_back(c);
    return;
  }
  constexpr char kHex[] = "0123456789ABCDEF";
  out->push_back('%');
  // High nibble first: 0xC3 gives 12 and 3, so "%C3". Escapes made here are upper case, while
  // those found in the input keep their case.
  out->push_back(kHex[byte >> 4]);
  out->push_back(kHex[byte & 0xF]);
}

bool EqualsIgnoringCase(std::string_view text, std::string_view lower) {
  if (text.size() != lower.size())
    return false;
  for (size_t i = 0; i < text.size(); ++i) {
    // Only |text| is lowered, so |lower| has to be lower case or the comparison can fail for equal
    // texts.
    if (ToLowerASCII(text[i]) != lower[i])
      return false;
  }
  return true;
}

bool IsSingleDotSegment(std::string_view segment) {
  // The escaped spelling counts as a dot too, so "/a/%2E/b" resolves just like "/a/./b".
  return segment == "." || EqualsIgnoringCase(segment, "%2e");
}

bool IsDoubleDotSegment(std::string_view segment) {
  return segment == ".." || EqualsIgnoringCase(segment, ".%2e") ||
         EqualsIgnoringCase(segment, "%2e.") ||
         EqualsIgnoringCase(segment, "%2e%2e");
}

// "C:" or "C|".
bool IsWindowsDriveLetter(std::string_view text) {
  return text.size() == 2 && IsAsciiAlpha(text[0]) &&
         (text[1] == ':' || text[1] == '|');
}

bool IsNormalizedWindowsDriveLetter(std::string_view text) {
  // Only the ":" form counts here, because kPath rewrites "C|" to "C:" before a drive letter
  // enters the path of a file URL.
  return IsWindowsDriveLetter(text) && text[1] == ':';
}

// "C:" or "C|" alone or followed by "/", "\", "?" or "#".
bool StartsWithWindowsDriveLetter(std::string_view text) {
  // The length test comes first and covers both the two-byte prefix and the read of text[2]
  // further down. "C:x" is refused, as "x" ends no segment.
  if (text.size() < 2 || !IsWindowsDriveLetter(text.substr(0, 2)))
    return false;
  if (text.size() == 2)
    return true;
  const char c = text[2];
  return c == '/' || c == '\\' || c == '?' || c == '#';
}

bool IsC0ControlOrSpace(char c) {
  // Without the cast, UTF-8 bytes would be negative where char is signed, count as controls, and
  // be trimmed off the ends of the text.
  return static_cast<unsigned char>(c) <= 0x20;
}

// Trims C0 controls and spaces at either end and removes tabs and newlines.
// The text is read as UTF-8 the way web text decoders read it: each
// ill-formed sequence (its longest valid start, or a lone byte) becomes
// U+FFFD, so that it encodes as "%EF%BF%BD" wherever it lands.
std::string Preprocess(std::string_view text) {
  while (!text.empty() && IsC0ControlOrSpace(text.front()))
    text.remove_prefix(1);
  while (!text.empty() && IsC0ControlOrSpace(text.back()))
    text.remove_suffix(1);
  constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    if (lead < 0x80) {
      // Tabs and newlines are dropped as the output is built, not before decoding, so one in the
      // middle of a multi-byte sequence still breaks that sequence.
      if (lead != '\t' && lead != '\n' && lead != '\r')
        out.push_back(static_cast<char>(lead));
      ++i;
      continue;
    }
    // |needed| is the number of continuation bytes the lead byte calls for; |lower| and |upper|
    // bound the next one. Some lead bytes narrow that range for the first continuation byte only.
    size_t needed = 0;
    unsigned char lower = 0x80, upper = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
      needed = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      needed = 2;
      lower = lead == 0xE0 ? 0xA0 : 0x80;  // No overlong forms.
      upper = lead == 0xED ? 0x9F : 0xBF;  // No surrogates.
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      needed = 3;
      lower = lead == 0xF0 ? 0x90 : 0x80;
      upper = lead == 0xF4 ? 0x8F : 0xBF;  // Nothing past U+10FFFF.
    } else {
      // Reached by a stray continuation byte (0x80 to 0xBF) and by bytes that start no valid
      // sequence: 0xC0, 0xC1 and 0xF5 to 0xFF.
      out += kReplacement;
      ++i;
      continue;
    }
    size_t seen = 0;
    // Stops at the first byte out of range or at the end of the text. For E2 82 "x", one of two
    // continuation bytes matches, so a single U+FFFD is written, i moves on by 2, and "x" is read
    // as itself.
    while (seen < needed && i + 1 + seen < text.size()) {
      const auto next = static_cast<unsigned char>(text[i + 1 + seen]);
      if (next < lower || next > upper)
        break;
      // From the second continuation byte on, the full range applies again.
      lower = 0x80;
      upper = 0xBF;
      ++seen;
    }
    if (seen == needed)
      out.append(text.substr(i, needed + 1));
    else
      out += kReplacement;
    // The byte that broke a sequence starts the next one.
    i += seen + 1;
  }
  return out;
}

// Drops the last path segment, except a file URL's drive letter.
void ShortenRecordPath(UrlRecord* url) {
  if (url->scheme == "file" && url->path.size() == 1 &&
      IsNormalizedWindowsDriveLetter(url->path[0])) {
    return;
  }
  // Going up from the root is no error: "/../a" is simply "/a".
  if (!url->path.empty())
    url->path.pop_back();
}

enum class State {
  kSchemeStart,
  kScheme,
  kNoScheme,
  kSpecialRelativeOrAuthority,
  kPathOrAuthority,
  kRelative,
  kRelativeSlash,
  kSpecialAuthoritySlashes,
  kSpecialAuthorityIgnoreSlashes,
  kAuthority,
  kHost,
  kPort,
  kFile,
  kFileSlash,
  kFileHost,
  kPathStart,
  kPath,
  kOpaquePath,
  kQuery,
  kFragment,
};

// Reads |input| (preprocessed) against |base| (may be null) into |url|;
// false when it is no URL.
bool ParseRecord(const std::string& input,
                 const UrlRecord* base,
                 UrlRecord* url) {
  State state = State::kSchemeStart;
  // Collects the piece being read: scheme, user information, host or path segment. States clear it
  // before handing over, except kFileHost, which passes a drive letter on to kPath.
  std::string buffer;
  bool at_sign_seen = false;
  bool inside_brackets = false;
  bool password_token_seen = false;
  int port = 0;
  bool port_digits_seen = false;
  // Signed, because |pointer| steps back to -1 whenever a state wants the first byte read again.
  const auto size = static_cast<ptrdiff_t>(input.size());
  ptrdiff_t pointer = 0;
  auto remaining_starts_with = [&](char c) {
    return pointer + 1 < size && input[pointer + 1] == c;
  };
  auto from_pointer = [&]() {
    return std::string_view(input).substr(static_cast<size_t>(pointer));
  };
  // Looks at url->scheme at the time of the call, so a state must have set the scheme before
  // asking.
  auto is_special = [&]() { return IsSpecialScheme(url->scheme); };

  // Each turn handles one byte, or the end of input, in one state, and the step at the bottom
  // moves on. A state that leaves its byte to the next state does --pointer, which cancels that
  // step.
  while (true) {
    // The cast keeps bytes in 0..255; as a signed char, 0xFF would equal kEndOfInput.
    const int c = pointer < size ? static_cast<unsigned char>(input[pointer])
                                 : kEndOfInput;
    switch (state) {
      case State::kSchemeStart:
        if (c != kEndOfInput && IsAsciiAlpha(static_cast<char>(c))) {
          buffer.push_back(ToLowerASCII(static_cast<char>(c)));
          state = State::kScheme;
        } else {
          state = State::kNoScheme;
          --pointer;
        }
        break;

      case State::kScheme:
        if (c != kEndOfInput && (IsAsciiAlphaNumeric(static_cast<char>(c)) ||
                                 c == '+' || c == '-' || c == '.')) {
          buffer.push_back(ToLowerASCII(static_cast<char>(c)));
        } else if (c == ':') {
          url->scheme = std::move(buffer);
          buffer.clear();
          // Tested before the special schemes because "file" is one of them, and the general
          // branches would refuse its empty host and miss its drive letters.
          if (url->scheme == "file") {
            state = State::kFile;
          } else if (is_special() && base && base->scheme == url->scheme) {
            state = State::kSpecialRelativeOrAuthority;
          } else if (is_special()) {
            state = State::kSpecialAuthoritySlashes;
          } else if (remaining_starts_with('/')) {
            state = State::kPathOrAuthority;
            // Skips the slash just seen. For "foo:/x" the next state then looks at "x", finds no
            // second slash, and hands "x" to kPath as the first segment.
            ++pointer;
          } else {
            url->opaque_path = true;
            // kOpaquePath appends to path[0] and Assign() reads it, so the entry must exist even
            // when nothing follows the colon.
            url->path.assign(1, std::string());
            state = State::kOpaquePath;
          }
        } else {
          // No scheme after all: start over without one.
          buffer.clear();
          state = State::kNoScheme;
          // The step at the bottom makes this 0, so "a/b" is read again from "a" as a relative
          // reference.
          pointer = -1;
        }
        break;

      case State::kNoScheme:
        // Without a base, a text with no scheme cannot be read. An opaque path has no segments to
        // resolve against, so such a base accepts only a fragment: "#f" against "mailto:x" gives
        // "mailto:x#f".
        if (!base || (base->opaque_path && c != '#'))
          return false;
        if (base->opaque_path) {
          url->scheme = base->scheme;
          url->opaque_path = true;
          url->path = base->path;
          url->query = base->query;
          // The "#" is consumed here, since this branch does not step back. The base's own
          // fragment is not copied in any state.
          url->fragment.emplace();
          state = State::kFragment;
        } else if (base->scheme != "file") {
          state = State::kRelative;
          --pointer;
        } else {
          state = State::kFile;
          --pointer;
        }
        break;

      case State::kSpecialRelativeOrAuthority:
        if (c == '/' && remaining_starts_with('/')) {
          state = State::kSpecialAuthorityIgnoreSlashes;
          ++pointer;
        } else {
          state = State::kRelative;
          --pointer;
        }
        break;

      case State::kPathOrAuthority:
        if (c == '/') {
          state = State::kAuthority;
        } else {
          state = State::kPath;
          --pointer;
        }
        break;

      case State::kRelative:
        // Must come before is_special() below, which would otherwise see an empty scheme and not
        // take a backslash for a slash.
        url->scheme = base->scheme;
        if (c == '/' || (is_special() && c == '\\')) {
          state = State::kRelativeSlash;
        } else {
          // Start from all of the base but its fragment, then drop what the reference replaces. An
          // empty reference ends here and keeps path and query; "?q" and "#f" keep the path.
          url->username = base->username;
          url->password = base->password;
          url->host = base->host;
          url->port = base->port;
          url->path = base->path;
          url->query = base->query;
          if (c == '?') {
            url->query.emplace();
            state = State::kQuery;
          } else if (c == '#') {
            url->fragment.emplace();
            state = State::kFragment;
          } else if (c != kEndOfInput) {
            url->query.reset();
            // The base's last segment gives way to the reference: "c" against "/a/b" starts from
            // {"a"} and ends as "/a/c".
            ShortenRecordPath(url);
            state = State::kPath;
            --pointer;
          }
        }
        break;

      case State::kRelativeSlash:
        if (is_special() && (c == '/' || c == '\\')) {
          state = State::kSpecialAuthorityIgnoreSlashes;
        } else if (c == '/') {
          state = State::kAuthority;
        } else {
          // After a single slash only the authority is inherited. The path stays empty, so "/p"
          // replaces the base's whole path.
          url->username = base->username;
          url->password = base->password;
          url->host = base->host;
          url->port = base->port;
          state = State::kPath;
          --pointer;
        }
        break;

      case State::kSpecialAuthoritySlashes:
        if (c == '/' && remaining_starts_with('/')) {
          ++pointer;
        } else {
          --pointer;
        }
        state = State::kSpecialAuthorityIgnoreSlashes;
        break;

      case State::kSpecialAuthorityIgnoreSlashes:
        if (c != '/' && c != '\\') {
          state = State::kAuthority;
          --pointer;
        }
        break;

      case State::kAuthority:
        if (c == '@') {
          // An earlier "@" turned out to belong to the user information, so it is put back in
          // escaped form: "a@b@h" gives the user name "a%40b" and the host "h".
          if (at_sign_seen)
            buffer.insert(0, "%40");
          at_sign_seen = true;
          for (char byte : buffer) {
            // Only the first colon separates name from password. Later ones are encoded, so
            // "u:p:q@" has the password "p%3Aq". The flag lasts across a further "@", which then
            // continues the password.
            if (byte == ':' && !password_token_seen) {
              password_token_seen = true;
              continue;
            }
            AppendEncoded(
                byte, EncodeSet::kUserinfo,
                password_token_seen ? &url->password : &url->username);
          }
          buffer.clear();
        } else if (c == kEndOfInput || c == '/' || c == '?' || c == '#' ||
                   (is_special() && c == '\\')) {
          if (at_sign_seen && buffer.empty())
            return false;
          pointer -= static_cast<ptrdiff_t>(buffer.size()) + 1;
          buffer.clear();
          state = State::kHost;
        } else {
          buffer.push_back(static_cast<char>(c));
        }
        break;

      case State::kHost:
        // Inside brackets a colon is part of the IPv6 address: in "[::1]:8080" only the last one
        // starts the port.
        if (c == ':' && !inside_brackets) {
          if (buffer.empty())
            return false;
          url->host = is_special() ? CanonicalizeSpecialHost(buffer)
                                   : CanonicalizeOpaqueHost(buffer);
          if (!url->host)
            return false;
          buffer.clear();
          state = State::kPort;
        } else if (c == kEndOfInput || c == '/' || c == '?' || c == '#' ||
                   (is_special() && c == '\\')) {
          --pointer;
          // Special schemes need a host here; file URLs, which may have an empty one, go through
          // kFileHost instead.
          if (is_special() && buffer.empty())
            return false;
          url->host = is_special() ? CanonicalizeSpecialHost(buffer)
                                   : CanonicalizeOpaqueHost(buffer);
          if (!url->host)
            return false;
          buffer.clear();
          state = State::kPathStart;
        } else {
          if (c == '[')
            inside_brackets = true;
          if (c == ']')
            inside_brackets = false;
          buffer.push_back(static_cast<char>(c));
        }
        break;

      case State::kPort:
        if (c != kEndOfInput && IsAsciiDigit(static_cast<char>(c))) {
          port = port * 10 + (c - '0');
          // Checked after each digit, so |port| is at most 65535 * 10 + 9 before the test and
          // cannot overflow however long the number is. Leading zeros are harmless: "0080" is 80.
          if (port > 65535)
            return false;
          port_digits_seen = true;
        } else if (c == kEndOfInput || c == '/' || c == '?' || c == '#' ||
                   (is_special() && c == '\\')) {
          if (port_digits_seen)
            url->port = port == DefaultPort(url->scheme) ? -1 : port;
          state = State::kPathStart;
          --pointer;
        } else {
          return false;
        }
        break;

      case State::kFile:
        url->scheme = "file";
        url->host.emplace();
        if (c == '/' || c == '\\') {
          state = State::kFileSlash;
        } else if (base && base->scheme == "file") {
          url->host = base->host;
          url->path = base->path;
          url->query = base->query;
          if (c == '?') {
            url->query.emplace();
            state = State::kQuery;
          } else if (c == '#') {
            url->fragment.emplace();
            state = State::kFragment;
          } else if (c != kEndOfInput) {
            url->query.reset();
            if (!StartsWithWindowsDriveLetter(from_pointer()))
              ShortenRecordPath(url);
            else
              url->path.clear();
            state = State::kPath;
            --pointer;
          }
        } else {
          state = State::kPath;
          --pointer;
        }
        break;

      case State::kFileSlash:
        if (c == '/' || c == '\\') {
          state = State::kFileHost;
        } else {
          if (base && base->scheme == "file") {
            url->host = base->host;
            if (!StartsWithWindowsDriveLetter(from_pointer()) &&
                !base->path.empty() &&
                IsNormalizedWindowsDriveLetter(base->path[0])) {
              url->path.push_back(base->path[0]);
            }
          }
          state = State::kPath;
          --pointer;
        }
        break;

      case State::kFileHost:
        if (c == kEndOfInput || c == '/' || c == '\\' || c == '?' || c == '#') {
          --pointer;
          if (IsWindowsDriveLetter(buffer)) {
            // "file://C:/x" names a drive, not a host; the buffer goes on
            // into the path.
            state = State::kPath;
          } else if (buffer.empty()) {
            url->host.emplace();
            state = State::kPathStart;
          } else {
            url->host = CanonicalizeSpecialHost(buffer);
            if (!url->host)
              return false;
            if (*url->host == "localhost")
              url->host->clear();
            buffer.clear();
            state = State::kPathStart;
          }
        } else {
          buffer.push_back(static_cast<char>(c));
        }
        break;

      case State::kPathStart:
        if (is_special()) {
          state = State::kPath;
          if (c != '/' && c != '\\')
            --pointer;
        } else if (c == '?') {
          url->query.emplace();
          state = State::kQuery;
        } else if (c == '#') {
          url->fragment.emplace();
          state = State::kFragment;
        } else if (c != kEndOfInput) {
          state = State::kPath;
          if (c != '/')
            --pointer;
        }
        break;

      case State::kPath: {
        const bool slash = c == '/' || (is_special() && c == '\\');
        if (c == kEndOfInput || slash || c == '?' || c == '#') {
          // The buffer is already encoded, but "%" is left alone, so escaped dots are still
          // recognized here.
          if (IsDoubleDotSegment(buffer)) {
            ShortenRecordPath(url);
            // Dots at the end of the path leave a directory, which needs an empty last segment:
            // "/a/b/.." is "/a/", while in "/a/b/../c" the slash that follows lets "c" come next
            // and gives "/a/c".
            if (!slash)
              url->path.emplace_back();
          } else if (IsSingleDotSegment(buffer)) {
            if (!slash)
              url->path.emplace_back();
          } else {
            if (url->scheme == "file" && url->path.empty() &&
                IsWindowsDriveLetter(buffer)) {
              buffer[1] = ':';
            }
            url->path.push_back(std::move(buffer));
          }
          // A moved-from string has an unspecified value, so clear it before the next segment is
          // collected.
          buffer.clear();
          if (c == '?') {
            url->query.emplace();
            state = State::kQuery;
          } else if (c == '#') {
            url->fragment.emplace();
            state = State::kFragment;
          }
        } else {
          AppendEncoded(static_cast<char>(c), EncodeSet::kPath, &buffer);
        }
        break;
      }

      case State::kOpaquePath:
        if (c == '?') {
          url->query.emplace();
          state = State::kQuery;
        } else if (c == '#') {
          url->fragment.emplace();
          state = State::kFragment;
        } else if (c == ' ' &&
                   (remaining_starts_with('?') || remaining_starts_with('#'))) {
          // Kept as "%20" so that trimming cannot drop it when the text is
          // read again without its query or fragment.
          url->path[0] += "%20";
        } else if (c != kEndOfInput) {
          AppendEncoded(static_cast<char>(c), EncodeSet::kC0Control,
                        &url->path[0]);
        }
        break;

      case State::kQuery:
        if (c == '#') {
          url->fragment.emplace();
          state = State::kFragment;
        } else if (c != kEndOfInput) {
          // |query| was emplaced by the state that met the "?", so it can be dereferenced here;
          // the fragment below relies on the same.
          AppendEncoded(
              static_cast<char>(c),
              is_special() ? EncodeSet::kSpecialQuery : EncodeSet::kQuery,
              &*url->query);
        }
        break;

      case State::kFragment:
        if (c != kEndOfInput)
          AppendEncoded(static_cast<char>(c), EncodeSet::kFragment,
                        &*url->fragment);
        break;
    }
    // Stop only once a state has seen the end of input and not stepped back. A state that did step
    // back leaves |pointer| at size - 1 or lower, so the next state gets to see the end as well.
    if (pointer >= size)
      return true;
    ++pointer;
  }
}

}  // namespace

CanonicalUrl::CanonicalUrl(std::string_view text) {
  *this = Parse(text, nullptr);
}

// static
CanonicalUrl CanonicalUrl::Parse(std::string_view text, const UrlRecord* base) {
  // Kept apart from |url|, so a parse that fails halfway leaves no parts behind in the result.
  UrlRecord record;
  CanonicalUrl url;
  if (ParseRecord(Preprocess(text), base, &record)) {
    url.Assign(record);
  } else {
    // The text as given, not the preprocessed one. An empty text thus gives an object equal to a
    // default-constructed one.
    url.spec_ = std::string(text);
  }
  return url;
}

void CanonicalUrl::Assign(const UrlRecord& record) {
  // Ranges are offsets into spec_ and not views, so they stay correct when the object is copied.
  // Separators are added outside of append(), which keeps them out of the parts.
  auto append = [this](std::string_view part) {
    Range range{spec_.size(), part.size()};
    spec_ += part;
    return range;
  };
  // The ranges of absent parts are not reset here, so this has to run on a fresh object, as it
  // does in Parse().
  spec_.clear();
  scheme_ = append(record.scheme);
  spec_ += ':';
  has_authority_ = record.host.has_value();
  if (has_authority_) {
    spec_ += "//";
    if (!record.username.empty() || !record.password.empty()) {
      username_ = append(record.username);
      if (!record.password.empty()) {
        spec_ += ':';
        password_ = append(record.password);
      }
      spec_ += '@';
    }
    host_ = append(*record.host);
    if (record.port >= 0) {
      spec_ += ':';
      port_ = append(std::to_string(record.port));
    }
  }
  opaque_path_ = record.opaque_path;
  if (opaque_path_) {
    path_ = append(record.path[0]);
  } else {
    // Without an authority, a path that starts with an empty segment would
    // read back as one ("foo://x"): "/." keeps it a path.
    if (!has_authority_ && record.path.size() > 1 && record.path[0].empty())
      spec_ += "/.";
    // Taken after the "/." above, so path() leaves that prefix out: for "foo:/.//x" it is "//x",
    // which ToRecord() splits back into "" and "x".
    path_.begin = spec_.size();
    for (const std::string& segment : record.path) {
      spec_ += '/';
      spec_ += segment;
    }
    path_.length = spec_.size() - path_.begin;
  }
  // The flag is needed beside the range, because an empty query has length 0 just like an absent
  // one.
  has_query_ = record.query.has_value();
  if (has_query_) {
    spec_ += '?';
    query_ = append(*record.query);
  }
  has_ref_ = record.fragment.has_value();
  if (has_ref_) {
    spec_ += '#';
    ref_ = append(*record.fragment);
  }
  valid_ = true;
}

UrlRecord CanonicalUrl::ToRecord() const {
  UrlRecord record;
  record.scheme = std::string(scheme());
  record.username = std::string(username());
  record.password = std::string(password());
  if (has_authority_)
    record.host = std::string(host());
  // The digits were written by Assign() from a number of at most 65535, so the conversion cannot
  // throw.
  record.port = port_.length ? std::stoi(std::string(port())) : -1;
  record.opaque_path = opaque_path_;
  std::string_view path_text = path();
  if (opaque_path_) {
    // Added even when empty, because Assign() reads path[0] of an opaque path.
    record.path.emplace_back(path_text);
  } else if (!path_text.empty()) {
    // "/a/b/" is the segments "a", "b" and "".
    path_text.remove_prefix(1);
    size_t begin = 0;
    while (true) {
      size_t slash = path_text.find('/', begin);
      if (slash == std::string_view::npos) {
        // The rest after the last slash is a segment even when empty, so a trailing slash
        // survives, and "/" alone yields one empty segment.
        record.path.emplace_back(path_text.substr(begin));
        break;
      }
      record.path.emplace_back(path_text.substr(begin, slash - begin));
      begin = slash + 1;
    }
  }
  if (has_query_)
    record.query = std::string(query());
  if (has_ref_)
    record.fragment = std::string(ref());
  return record;
}

// static
int CanonicalUrl::DefaultPortForScheme(std::string_view lower_case_scheme) {
  return DefaultPort(lower_case_scheme);
}

int CanonicalUrl::EffectivePort() const {
  if (!valid_)
    return -1;
  if (port_.length)
    return std::stoi(std::string(port()));
  // -1 for "file" and for schemes outside the table.
  return DefaultPort(scheme());
}

bool CanonicalUrl::SchemeIs(std::string_view lower_case_scheme) const {
  // The validity test matters for an empty argument, which would otherwise match the empty scheme
  // of an invalid URL.
  return valid_ && scheme() == lower_case_scheme;
}

bool CanonicalUrl::SchemeIsHttpOrHttps() const {
  return SchemeIs("http") || SchemeIs("https");
}

bool CanonicalUrl::SchemeIsCryptographic() const {
  return SchemeIs("https") || SchemeIs("wss");
}

CanonicalUrl CanonicalUrl::Resolve(std::string_view relative) const {
  if (!valid_)
    return Parse(relative, nullptr);
  // Lives until Parse() returns, which is long enough, as ParseRecord() copies what it takes from
  // the base.
  const UrlRecord base = ToRecord();
  return Parse(relative, &base);
}

CanonicalUrl CanonicalUrl::WithoutRef() const {
  if (!valid_ || !has_ref_)
    return *this;
  CanonicalUrl url = *this;
  // ref_ starts just after the "#", so this cuts the "#" too. The fragment is the last part of the
  // text, so no other range moves.
  url.spec_.resize(ref_.begin - 1);
  // Back to the default value, since operator== compares the ranges too: the result has to equal
  // the same URL parsed without a fragment.
  url.ref_ = Range();
  url.has_ref_ = false;
  return url;
}

std::string CanonicalUrl::PathForRequest() const {
  std::string out(path());
  // Asks the flag and not the length, so the "?" of an empty query is kept.
  if (has_query_) {
    out += '?';
    out += query();
  }
  return out;
}

}  // namespace engine

// URL parts and their setters, shared by the URL class and hyperlinks.
#include "engine/content/renderer/dom_url_parts.h"

#include "engine/content/common/url_origin.h"

namespace engine {
namespace {

// Reads single components out of a canonical URL and makes a copy of a URL with one component
// replaced. ChangeUrlPart splits the URL into editable strings, lets ChangeParts edit them, joins
// them with Compose and parses the text again. The edits themselves cut and escape lightly; that
// second parse decides whether the result is valid. The caller's output is written last, so a
// refused change leaves it as it was.
std::string EscapeAll(const std::string& text, std::string_view characters) {
  std::string out;
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (char c : text) {
    if (characters.find(c) != std::string_view::npos) {
      out.push_back('%');
      // The cast keeps bytes from 0x80 up from becoming negative indexes. '@' is 0x40 and comes
      // out as "%40".
      out.push_back(kHex[uint8_t(c) >> 4]);
      out.push_back(kHex[uint8_t(c) & 15]);
    } else {
      out.push_back(c);
    }
  }
  return out;
}

// The end of a host in setter text: the first of "/?#\" (and ":" outside
// brackets when `stop_at_port`).
size_t HostEnd(std::string_view text, bool stop_at_port) {
  // Colons inside an IPv6 address do not end the host: "[::1]:80" gives 5 with `stop_at_port`, the
  // colon after the bracket.
  bool in_brackets = false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '[')
      in_brackets = true;
    if (c == ']')
      in_brackets = false;
    if (c == '/' || c == '?' || c == '#' || c == '\\' ||
        (stop_at_port && c == ':' && !in_brackets)) {
      return i;
    }
  }
  return text.size();
}

std::string PortText(std::string_view text) {
  // Takes the leading digits: "8080abc" gives "8080" and "abc" gives "". The number's range is not
  // checked here.
  size_t digits = 0;
  while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9')
    ++digits;
  return std::string(text.substr(0, digits));
}

bool HasCredentialsRoom(const UrlParts& parts) {
  return parts.authority && !parts.host.empty() && parts.scheme != "file";
}

// Sets |part| of |p| from |v|; false when the part cannot take it.
bool ChangeParts(UrlParts& p, UrlPart part, const std::string& v) {
  switch (part) {
    case UrlPart::kOrigin:
      return false;
    case UrlPart::kProtocol: {
      // "https" and "https:" both give "https"; without a colon, substr takes the whole text.
      std::string scheme = v.substr(0, v.find(':'));
      if (scheme.empty())
        return false;
      if (p.scheme == "file" &&
          (!p.username.empty() || !p.password.empty() || !p.port.empty()))
        return false;
      p.scheme = scheme;
      return true;
    }
    case UrlPart::kUsername:
      if (!HasCredentialsRoom(p))
        return false;
      // Escaped delimiters cannot end the user name early: "a@b" is stored as "a%40b".
      p.username = EscapeAll(v, "@:/?#\\% ");
      return true;
    case UrlPart::kPassword:
      if (!HasCredentialsRoom(p))
        return false;
      p.password = EscapeAll(v, "@:/?#\\% ");
      return true;
    case UrlPart::kHost: {
      std::string_view text(v);
      // Cuts the path first, then looks for the port: "example.org:81/x" becomes "example.org:81",
      // whose colon is at 11. A colon at 0 means no host, which is refused.
      text = text.substr(0, HostEnd(text, false));
      size_t colon = HostEnd(text, true);
      if (!p.authority || colon == 0)
        return false;
      p.host = std::string(text.substr(0, colon));
      if (colon < text.size()) {
        std::string port = PortText(text.substr(colon + 1));
        if (!port.empty())
          p.port = port;
      }
      return true;
    }
    case UrlPart::kHostname: {
      size_t end = HostEnd(v, true);
      if (!p.authority || end == 0)
        return false;
      p.host = v.substr(0, end);
      return true;
    }
    case UrlPart::kPort: {
      if (!HasCredentialsRoom(p))
        return false;
      std::string port = PortText(v);
      // An empty value clears the port, while text without leading digits is refused.
      if (port.empty() && !v.empty())
        return false;
      p.port = port;
      return true;
    }
    case UrlPart::kPathname:
      // An opaque path stays.
      if (!p.authority && (p.path.empty() || p.path[0] != '/'))
        return false;
      p.path = EscapeAll(v, "?#");
      // Without the slash, "a/b" would run into the host when composed. An empty path gets one
      // just for special schemes.
      if (p.authority && (p.path.empty() || p.path[0] != '/') &&
          (IsSpecialScheme(p.scheme) || !p.path.empty()))
        p.path.insert(0, "/");
      return true;
    case UrlPart::kSearch: {
      std::string query = !v.empty() && v[0] == '?' ? v.substr(1) : v;
      // Decided from the raw value, so a lone "?" sets an empty query that Compose still writes.
      p.has_query = !v.empty();
      p.query = EscapeAll(query, "#");
      return true;
    }
    case UrlPart::kHash:
      // The fragment comes last in the text, so no delimiter in it needs escaping.
      p.has_ref = !v.empty();
      p.ref = !v.empty() && v[0] == '#' ? v.substr(1) : v;
      return true;
  }
  return false;
}

}  // namespace

bool IsSpecialScheme(std::string_view scheme) {
  return scheme == "http" || scheme == "https" || scheme == "ws" ||
         scheme == "wss" || scheme == "ftp" || scheme == "file";
}

UrlParts::UrlParts(const CanonicalUrl& url)
    : scheme(url.scheme()),
      username(url.username()),
      password(url.password()),
      host(url.host()),
      port(url.port()),
      path(url.path()),
      query(url.query()),
      ref(url.ref()),
      authority(url.spec().compare(scheme.size(), 3, "://") == 0),
      has_query(url.has_query()),
      has_ref(url.has_ref()) {}

std::string UrlParts::Compose() const {
  std::string out = scheme + ":";
  if (authority) {
    out += "//";
    // A password alone still needs the separator and gives ":pw@".
    if (!username.empty() || !password.empty()) {
      out += username;
      if (!password.empty())
        out += ":" + password;
      out += "@";
    }
    out += host;
    if (!port.empty())
      out += ":" + port;
  }
  out += path;
  if (has_query)
    out += "?" + query;
  if (has_ref)
    out += "#" + ref;
  return out;
}

std::string GetUrlPart(const CanonicalUrl& url, UrlPart part) {
  switch (part) {
    case UrlPart::kOrigin:
      return UrlOrigin::Create(url).Serialize();
    case UrlPart::kProtocol:
      return std::string(url.scheme()) + ":";
    case UrlPart::kUsername:
      return std::string(url.username());
    case UrlPart::kPassword:
      return std::string(url.password());
    case UrlPart::kHost:
      return std::string(url.host()) +
             (url.port().empty() ? "" : ":" + std::string(url.port()));
    case UrlPart::kHostname:
      return std::string(url.host());
    case UrlPart::kPort:
      return std::string(url.port());
    case UrlPart::kPathname:
      return std::string(url.path());
    case UrlPart::kSearch:
      // Unlike Compose, a present but empty query reads as "", without the "?".
      return url.query().empty() ? std::string()
                                 : "?" + std::string(url.query());
    case UrlPart::kHash:
      return url.ref().empty() ? std::string() : "#" + std::string(url.ref());
  }
  return std::string();
}

bool ChangeUrlPart(const CanonicalUrl& url,
                   UrlPart part,
                   const std::string& value,
                   CanonicalUrl* changed) {
  UrlParts parts(url);
  if (!ChangeParts(parts, part, value))
    return false;
  CanonicalUrl result(parts.Compose());
  // "http" may become "https" but not "foo", since the two kinds of scheme are parsed by different
  // rules.
  if (!result.is_valid() ||
      IsSpecialScheme(result.scheme()) != IsSpecialScheme(url.scheme()))
    return false;
  *changed = result;
  return true;
}

}  // namespace engine

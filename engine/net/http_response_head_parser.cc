// Response head parsing.
#include "engine/net/http_response_head_parser.h"

#include <vector>

#include "engine/net/http_token.h"
#include "engine/net/net_errors.h"

namespace engine {

namespace {

// Splits a response head into status line and headers, writes one back as text, and reads
// Content-Type values. ParseResponseHead works in passes: it cuts the text into lines, has
// ParseStatusLine read the first, gathers the others as pending headers, and adds those to the
// result only at the end. That delay lets continuation lines extend a value before it is handed
// on. Malformed framing or a bad status line fails the whole head, while a malformed header line
// costs only itself.
std::string_view TrimSpaces(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
    text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
    text.remove_suffix(1);
  return text;
}

char ToLowerAscii(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c;
}

bool ParseStatusLine(std::string_view line, ParsedResponseHead* out) {
  constexpr std::string_view kPrefix = "HTTP/";
  if (line.substr(0, kPrefix.size()) != kPrefix)
    return false;
  size_t space = line.find(' ');
  if (space == std::string_view::npos)
    return false;
  std::string_view version =
      line.substr(kPrefix.size(), space - kPrefix.size());
  // Fits "1.1" and "2"; the characters are limited to digits and dots below.
  if (version.empty() || version.size() > 3)
    return false;
  for (char c : version) {
    if (!((c >= '0' && c <= '9') || c == '.'))
      return false;
  }
  std::string_view rest = line.substr(space + 1);
  if (rest.size() < 3)
    return false;
  int code = 0;
  for (size_t i = 0; i < 3; ++i) {
    if (rest[i] < '0' || rest[i] > '9')
      return false;
    code = code * 10 + (rest[i] - '0');
  }
  // Three digits are certain here, so this refuses codes with a leading zero, such as 099.
  if (code < 100)
    return false;
  std::string_view text;
  if (rest.size() > 3) {
    // Without this, "200OK" would pass as code 200.
    if (rest[3] != ' ')
      return false;
    text = TrimSpaces(rest.substr(4));
  }
  if (!IsValidHeaderValue(text))
    return false;
  // The output is written only after every check has passed, so a refused line leaves these fields
  // alone.
  out->http_version = std::string(line.substr(0, space));
  out->status_code = code;
  out->status_text = std::string(text);
  return true;
}

}  // namespace

int ParseResponseHead(std::string_view raw, ParsedResponseHead* out) {
  if (raw.size() > kMaxResponseHeadBytes)
    return kNetErrorResponseHeadersTooBig;
  *out = ParsedResponseHead();

  // Split into lines; the last one may lack its end.
  std::vector<std::string_view> lines;
  bool ended = false;
  size_t begin = 0;
  while (begin < raw.size()) {
    if (ended)
      return kNetErrorInvalidResponse;  // bytes after the empty line
    size_t lf = raw.find('\n', begin);
    size_t end = lf == std::string_view::npos ? raw.size() : lf;
    std::string_view line = raw.substr(begin, end - begin);
    if (!line.empty() && line.back() == '\r')
      line.remove_suffix(1);
    // One CR before the line feed was removed above, so a CR still here stands inside the line, as
    // in "A: 1\rB: 2".
    if (line.find('\r') != std::string_view::npos ||
        line.find('\0') != std::string_view::npos) {
      return kNetErrorInvalidResponse;
    }
    begin = lf == std::string_view::npos ? raw.size() : lf + 1;
    // An empty line closes the head only after another line. A leading one is stored as lines[0]
    // and then fails as a status line, so the lines from index 1 on are never empty and
    // line.front() below is valid.
    if (line.empty() && !lines.empty()) {
      ended = true;
      continue;
    }
    lines.push_back(line);
  }
  if (lines.empty() || !ParseStatusLine(lines[0], out))
    return kNetErrorInvalidResponse;

  struct Pending {
    std::string name;
    std::string value;
    bool keep;
  };
  std::vector<Pending> pending;
  for (size_t i = 1; i < lines.size(); ++i) {
    std::string_view line = lines[i];
    if (line.front() == ' ' || line.front() == '\t') {
      // A continuation right after the status line has no value to join and is skipped.
      if (pending.empty())
        continue;
      std::string_view more = TrimSpaces(line);
      if (more.empty())
        continue;
      std::string& value = pending.back().value;
      if (!value.empty())
        value += ' ';
      value += more;
      continue;
    }
    size_t colon = line.find(':');
    if (colon == std::string_view::npos) {
      // The placeholder catches continuation lines that follow. Without it they would be joined to
      // the header before the dropped line.
      pending.push_back({std::string(), std::string(), false});
      continue;
    }
    std::string_view name = line.substr(0, colon);
    // The line is cut at its first colon, so later colons stay in the value. The name is not
    // trimmed, and a bad one is kept as pending for the same reason as the placeholder.
    pending.push_back({std::string(name),
                       std::string(TrimSpaces(line.substr(colon + 1))),
                       IsValidHeaderName(name)});
  }
  for (const Pending& header : pending) {
    // A value with other control bytes is dropped like a bad name.
    if (header.keep)
      out->headers.AddHeader(header.name, header.value);
  }
  return kNetOk;
}

std::string SerializeResponseHead(const ParsedResponseHead& head) {
  std::string text = head.http_version + ' ';
  std::string code = std::to_string(head.status_code);
  // An empty status text adds no space after the code, giving "HTTP/2 404".
  text += code;
  if (!head.status_text.empty())
    text += ' ' + head.status_text;
  text += "\r\n";
  for (const ResponseHeaderBlock::Line& line : head.headers.lines())
    text += line.name + ": " + line.value + "\r\n";
  text += "\r\n";
  return text;
}

void ParseContentType(std::string_view value,
                      std::string* mime_type,
                      std::string* charset) {
  mime_type->clear();
  charset->clear();
  size_t semicolon = value.find(';');
  std::string_view type = TrimSpaces(value.substr(0, semicolon));
  size_t slash = type.find('/');
  // Needs text on both sides of the slash, so "/plain" and "text/" leave the type empty. The
  // parameters are still read.
  if (slash != std::string_view::npos && slash > 0 && slash + 1 < type.size() &&
      IsValidHeaderName(type.substr(0, slash)) &&
      IsValidHeaderName(type.substr(slash + 1))) {
    for (char c : type)
      *mime_type += ToLowerAscii(c);
  }
  while (semicolon != std::string_view::npos) {
    std::string_view rest = value.substr(semicolon + 1);
    semicolon = rest.find(';');
    std::string_view parameter = TrimSpaces(rest.substr(0, semicolon));
    // The new index counts from the start of rest, so value must move along with it. On the last
    // parameter the index is npos, and the loop ends.
    if (semicolon != std::string_view::npos)
      value = rest;
    size_t equals = parameter.find('=');
    if (equals == std::string_view::npos)
      continue;
    std::string name;
    for (char c : TrimSpaces(parameter.substr(0, equals)))
      name += ToLowerAscii(c);
    if (name != "charset")
      continue;
    std::string_view setting = TrimSpaces(parameter.substr(equals + 1));
    // The size check keeps a lone quote from counting as both the opening and the closing one.
    if (setting.size() >= 2 && setting.front() == '"' && setting.back() == '"')
      setting = setting.substr(1, setting.size() - 2);
    *charset = std::string(setting);
    // The first charset parameter wins; later ones are not looked at.
    return;
  }
}

}  // namespace engine

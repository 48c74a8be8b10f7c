// Reads the head of an HTTP/1.x or HTTP/2 response (status line and header
// lines, as the transfer library hands them over) into its parts, with a cap
// on its size.
#ifndef ENGINE_NET_HTTP_RESPONSE_HEAD_PARSER_H_
#define ENGINE_NET_HTTP_RESPONSE_HEAD_PARSER_H_

#include <cstddef>
#include <string>
#include <string_view>

#include "engine/net/response_header_block.h"

namespace engine {

// The largest response head taken, status line and line ends included. A
// larger one fails the request with ERR_RESPONSE_HEADERS_TOO_BIG.
inline constexpr size_t kMaxResponseHeadBytes = 256 * 1024;

struct ParsedResponseHead {
  // "HTTP/1.1", "HTTP/2".
  std::string http_version;
  int status_code = 0;
  std::string status_text;
  ResponseHeaderBlock headers;
};

// Parses |raw|: a status line "HTTP/<version> <3 digits>[ <text>]", then
// "name: value" lines, each ending in CRLF or LF, optionally closed by an
// empty line (nothing may follow it). Values lose surrounding spaces and tabs;
// a line starting with a space or tab continues the previous value (joined by
// one space). A header line whose name is no token, or which has no colon, is
// dropped and the rest kept, as servers send such lines and browsers skip
// them. Returns kNetOk, ERR_RESPONSE_HEADERS_TOO_BIG when |raw| is longer than
// kMaxResponseHeadBytes, or ERR_INVALID_RESPONSE (bad status line, a NUL or
// a bare CR, bytes after the empty line); |out| is complete only on kNetOk.
int ParseResponseHead(std::string_view raw, ParsedResponseHead* out);

// The head written back as an HTTP/1.1-style block, ending in the empty line;
// ParseResponseHead reads it back to the same parts.
std::string SerializeResponseHead(const ParsedResponseHead& head);

// The MIME type (lower case) and the charset parameter (unquoted, as given)
// of a Content-Type value; empty strings when absent or unreadable.
void ParseContentType(std::string_view value,
                      std::string* mime_type,
                      std::string* charset);

}  // namespace engine

#endif  // ENGINE_NET_HTTP_RESPONSE_HEAD_PARSER_H_

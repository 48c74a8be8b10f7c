// Checks of header names and values against the HTTP grammar, so no line that
// could split a message or smuggle a header reaches the wire.
#ifndef ENGINE_NET_HTTP_TOKEN_H_
#define ENGINE_NET_HTTP_TOKEN_H_

#include <string_view>

namespace engine {

// A non-empty token: letters, digits and !#$%&'*+-.^_`|~ only.
bool IsValidHeaderName(std::string_view name);
// A field value: no CR, LF or NUL; other control bytes except tab refused.
// Bytes 0x80 and above pass (obsolete text, kept as given).
bool IsValidHeaderValue(std::string_view value);

}  // namespace engine

#endif  // ENGINE_NET_HTTP_TOKEN_H_

// The web-socket opening handshake, client side.
#include "engine/net/websocket/websocket_handshake.h"

#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <algorithm>
#include <cstddef>

#include "engine/base/string_util.h"
#include "engine/net/http_token.h"

namespace engine {
namespace {

// Builds the client's upgrade headers and checks the server's reply against the request they came
// from. A caller generates a key, puts it with the offered subprotocols in a
// WebSocketHandshakeRequest, has the headers set from it, and later passes the same request to the
// validation, which recomputes the expected accept value from the key. Nothing is kept between the
// calls, so that request object is the only link between the two halves.
constexpr std::string_view kWebSocketGuid =
    "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";

std::string Base64(const unsigned char* bytes, size_t size) {
  // EVP_EncodeBlock writes four characters per started group of three bytes and then a NUL, hence
  // the extra byte. For 16 bytes that is 4 * 6 + 1 = 25; the returned count leaves the NUL out, so
  // the resize keeps 24.
  std::string out(4 * ((size + 2) / 3) + 1, '\0');
  int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                bytes, static_cast<int>(size));
  out.resize(static_cast<size_t>(written));
  return out;
}

// The values of every header named |name| (case-insensitive).
std::vector<std::string_view> HeaderValues(const ResponseHeaderBlock& headers,
                                           std::string_view name) {
  std::vector<std::string_view> values;
  for (const ResponseHeaderBlock::Line& line : headers.lines()) {
    if (EqualsCaseInsensitiveASCII(line.name, name))
      values.push_back(line.value);
  }
  return values;
}

// Compares whole trimmed items, so "keep-alive, upgrade" holds "upgrade" but "upgrades" does not.
// An empty list holds nothing.
bool HasToken(std::string_view list, std::string_view token) {
  while (!list.empty()) {
    size_t comma = list.find(',');
    std::string_view item =
        TrimWhitespaceASCII(list.substr(0, comma), TRIM_ALL);
    if (EqualsCaseInsensitiveASCII(item, token))
      return true;
    // Must come before the remove_prefix: npos + 1 wraps to 0, which would remove nothing and loop
    // forever on the last item.
    if (comma == std::string_view::npos)
      break;
    list.remove_prefix(comma + 1);
  }
  return false;
}

WebSocketHandshakeResult Refuse(std::string error) {
  WebSocketHandshakeResult result;
  result.error = std::move(error);
  return result;
}

}  // namespace

std::optional<std::string> GenerateWebSocketKey() {
  unsigned char bytes[16];
  if (RAND_bytes(bytes, sizeof(bytes)) != 1)
    return std::nullopt;
  return Base64(bytes, sizeof(bytes));
}

std::string ComputeWebSocketAccept(std::string_view key) {
  std::string input(key);
  input += kWebSocketGuid;
  unsigned char digest[SHA_DIGEST_LENGTH];
  // The raw 20-byte digest is what gets encoded, not its hex form, so the result has 28
  // characters.
  SHA1(reinterpret_cast<const unsigned char*>(input.data()), input.size(),
       digest);
  return Base64(digest, sizeof(digest));
}

bool AddWebSocketHandshakeHeaders(const WebSocketHandshakeRequest& request,
                                  RequestHeaderList* headers,
                                  std::string* error) {
  std::string protocols;
  // The offers and the key are checked before the first SetHeader, so a false return leaves
  // |headers| as it was.
  for (size_t i = 0; i < request.protocols.size(); ++i) {
    const std::string& protocol = request.protocols[i];
    if (!IsValidHeaderName(protocol)) {
      *error = "the subprotocol \"" + protocol + "\" is not a token";
      return false;
    }
    auto offered_before =
        request.protocols.begin() + static_cast<std::ptrdiff_t>(i);
    // Searches only the entries before |i|, since a search of the whole list would find the entry
    // itself. The comparison is case-sensitive: "chat" and "Chat" count as two protocols.
    if (std::find(request.protocols.begin(), offered_before, protocol) !=
        offered_before) {
      *error = "the subprotocol \"" + protocol + "\" is offered twice";
      return false;
    }
    if (!protocols.empty())
      protocols += ", ";
    protocols += protocol;
  }
  if (!IsValidHeaderValue(request.key) || request.key.empty()) {
    *error = "the handshake key is not a header value";
    return false;
  }
  headers->SetHeader("Upgrade", "websocket");
  headers->SetHeader("Connection", "Upgrade");
  headers->SetHeader("Sec-WebSocket-Key", request.key);
  headers->SetHeader("Sec-WebSocket-Version", "13");
  if (!protocols.empty())
    headers->SetHeader("Sec-WebSocket-Protocol", protocols);
  return true;
}

WebSocketHandshakeResult ValidateWebSocketHandshakeResponse(
    int status_code,
    const ResponseHeaderBlock& headers,
    const WebSocketHandshakeRequest& request) {
  if (status_code != 101) {
    return Refuse("the server answered " + std::to_string(status_code) +
                  " instead of 101");
  }
  std::vector<std::string_view> upgrade = HeaderValues(headers, "Upgrade");
  // The size test comes first because upgrade[0] needs an element; a missing or repeated header is
  // refused here.
  if (upgrade.size() != 1 ||
      !EqualsCaseInsensitiveASCII(TrimWhitespaceASCII(upgrade[0], TRIM_ALL),
                                  "websocket")) {
    return Refuse("the Upgrade header is not \"websocket\"");
  }
  std::vector<std::string_view> connection =
      HeaderValues(headers, "Connection");
  // Connection may be repeated and may be a list, so one match in one line is enough. With no such
  // header none_of is true and the answer is refused.
  if (std::none_of(
          connection.begin(), connection.end(),
          [](std::string_view value) { return HasToken(value, "upgrade"); })) {
    return Refuse("the Connection header does not hold \"Upgrade\"");
  }
  std::vector<std::string_view> accept =
      HeaderValues(headers, "Sec-WebSocket-Accept");
  // Base64 is case-sensitive, so this is an exact comparison, unlike the one for Upgrade.
  if (accept.size() != 1 || TrimWhitespaceASCII(accept[0], TRIM_ALL) !=
                                ComputeWebSocketAccept(request.key)) {
    return Refuse("the Sec-WebSocket-Accept header does not match the key");
  }
  if (!HeaderValues(headers, "Sec-WebSocket-Extensions").empty())
    return Refuse("the server chose an extension that was not offered");
  std::vector<std::string_view> protocol =
      HeaderValues(headers, "Sec-WebSocket-Protocol");
  WebSocketHandshakeResult result;
  if (protocol.size() > 1)
    return Refuse("the server chose more than one subprotocol");
  if (protocol.size() == 1) {
    std::string_view chosen = TrimWhitespaceASCII(protocol[0], TRIM_ALL);
    // With nothing offered the search finds nothing, so a subprotocol in the answer is then
    // refused too.
    if (std::find(request.protocols.begin(), request.protocols.end(), chosen) ==
        request.protocols.end()) {
      return Refuse("the server chose the subprotocol \"" +
                    std::string(chosen) + "\", which was not offered");
    }
    result.protocol = std::string(chosen);
  } else if (!request.protocols.empty()) {
    return Refuse("the server chose none of the offered subprotocols");
  }
  result.ok = true;
  return result;
}

}  // namespace engine

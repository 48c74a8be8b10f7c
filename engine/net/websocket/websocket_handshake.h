// The client's half of the web-socket opening handshake: the request headers
// and the check of the server's 101 answer. Pure functions, any thread; the
// network service sends and reads the bytes.
#ifndef ENGINE_NET_WEBSOCKET_WEBSOCKET_HANDSHAKE_H_
#define ENGINE_NET_WEBSOCKET_WEBSOCKET_HANDSHAKE_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/net/request_header_list.h"
#include "engine/net/response_header_block.h"

namespace engine {

struct WebSocketHandshakeRequest {
  std::string key;                     // the Sec-WebSocket-Key sent
  std::vector<std::string> protocols;  // the subprotocols offered, in order
};

// A fresh Sec-WebSocket-Key: 16 bytes from OpenSSL's generator, base64;
// nullopt when the generator fails.
std::optional<std::string> GenerateWebSocketKey();

// base64(SHA-1(key + the protocol's GUID)), what the server must answer.
std::string ComputeWebSocketAccept(std::string_view key);

// Sets Upgrade, Connection, Sec-WebSocket-Key, Sec-WebSocket-Version and,
// when protocols are offered, Sec-WebSocket-Protocol in |headers|. No
// extension is offered. False, with |error|, when an offered protocol is not
// a token or is offered twice.
bool AddWebSocketHandshakeHeaders(const WebSocketHandshakeRequest& request,
                                  RequestHeaderList* headers,
                                  std::string* error);

struct WebSocketHandshakeResult {
  bool ok = false;
  std::string error;     // why the answer was refused
  std::string protocol;  // the subprotocol the server chose, empty if none
};

// Checks the server's answer to |request|: status 101, "Upgrade: websocket",
// a Connection header holding "upgrade", the right Sec-WebSocket-Accept, at
// most one Sec-WebSocket-Protocol naming an offered protocol (one is required
// when protocols were offered) and no extension (none was offered).
WebSocketHandshakeResult ValidateWebSocketHandshakeResponse(
    int status_code,
    const ResponseHeaderBlock& headers,
    const WebSocketHandshakeRequest& request);

}  // namespace engine

#endif  // ENGINE_NET_WEBSOCKET_WEBSOCKET_HANDSHAKE_H_

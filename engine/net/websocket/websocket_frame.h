// Web-socket framing for a client: masked frames out, server frames parsed
// incrementally into messages. No sockets; errors are values.
#ifndef ENGINE_NET_WEBSOCKET_WEBSOCKET_FRAME_H_
#define ENGINE_NET_WEBSOCKET_WEBSOCKET_FRAME_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

enum class WebSocketOpcode : uint8_t {
  kContinuation = 0x0,
  kText = 0x1,
  kBinary = 0x2,
  kClose = 0x8,
  kPing = 0x9,
  kPong = 0xA,
};

// Control frames carry at most this many payload bytes.
inline constexpr size_t kMaxControlFramePayload = 125;

using WebSocketMask = std::array<uint8_t, 4>;

// One client frame of |payload| masked with |mask|.
std::string EncodeWebSocketFrame(WebSocketOpcode opcode,
                                 bool fin,
                                 std::string_view payload,
                                 const WebSocketMask& mask);
// The same with a fresh mask from OpenSSL's generator; nullopt when the
// generator fails or a control frame's payload is over 125 bytes.
std::optional<std::string> EncodeMaskedWebSocketFrame(WebSocketOpcode opcode,
                                                      bool fin,
                                                      std::string_view payload);

// The payload of a close frame; nullopt when |code| may not be sent (see
// IsValidWebSocketCloseCode) or |reason| is not UTF-8 or over 123 bytes. Code
// 0 sends an empty payload (no code, so no reason either).
std::optional<std::string> BuildWebSocketClosePayload(uint16_t code,
                                                      std::string_view reason);
// 1000-1003, 1007-1014 and 3000-4999: the codes a close frame may carry.
bool IsValidWebSocketCloseCode(uint16_t code);

struct WebSocketMessage {
  WebSocketOpcode type = WebSocketOpcode::kText;  // never kContinuation
  std::string data;         // the whole message (or control payload)
  uint16_t close_code = 0;  // kClose only; 0 when the frame had no code
  std::string close_reason;
  friend bool operator==(const WebSocketMessage&,
                         const WebSocketMessage&) = default;
};

enum class WebSocketParseError {
  kNone,
  kReservedBits,  // RSV1-3 set (no extension was agreed)
  kUnknownOpcode,
  kMaskedFrame,     // a server must not mask
  kLengthTooLarge,  // 64-bit length with its top bit set
  kControlFrameTooLong,
  kFragmentedControlFrame,
  kUnexpectedContinuation,  // continuation without a message under way
  kExpectedContinuation,    // a new data frame inside a fragmented message
  kMessageTooBig,
  kInvalidUtf8,          // a text message or close reason
  kInvalidClosePayload,  // one byte, or a code that may not be sent
  kFrameAfterClose,
};

const char* WebSocketParseErrorText(WebSocketParseError error);

// Turns the server's bytes into messages, whatever way they are split. Data
// frames are put together into messages; control frames come out as they
// arrive, also between the fragments of a message. After an error, or after
// a close frame, the parser takes nothing more. Not thread-safe; used on one
// sequence.
class WebSocketFrameParser {
 public:
  static constexpr size_t kDefaultMaxMessageSize = 64 * 1024 * 1024;

  explicit WebSocketFrameParser(
      size_t max_message_size = kDefaultMaxMessageSize);

  // Appends the messages completed by |bytes| to |messages|; the error that
  // stops the parser, or kNone.
  WebSocketParseError Feed(std::string_view bytes,
                           std::vector<WebSocketMessage>* messages);

  bool closed() const { return closed_; }
  WebSocketParseError error() const { return error_; }

 private:
  // Parses one frame from the front of |buffer_|; false when more bytes are
  // needed or an error was set.
  bool ParseFrame(std::vector<WebSocketMessage>* messages);
  bool Fail(WebSocketParseError error) {
    error_ = error;
    return false;
  }

  const size_t max_message_size_;
  std::string buffer_;
  // The data message under way, if any.
  std::optional<WebSocketOpcode> message_type_;
  std::string message_;
  bool closed_ = false;
  WebSocketParseError error_ = WebSocketParseError::kNone;
};

}  // namespace engine

#endif  // ENGINE_NET_WEBSOCKET_WEBSOCKET_FRAME_H_

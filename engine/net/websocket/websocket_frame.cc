// Web-socket frames, client side.
#include "engine/net/websocket/websocket_frame.h"

#include <openssl/rand.h>

#include "engine/base/utf_string_conversions.h"

namespace engine {
namespace {

// Builds masked client frames and close payloads, and turns the server's byte stream back into
// messages. Feed adds bytes to a buffer and runs ParseFrame until a frame is incomplete, an error
// is set or a close frame has been read. Data fragments gather in one pending message until the
// final one, while control frames are passed on at once and leave that message untouched. An error
// or a close frame ends parsing for good, so a new connection needs a new parser.
bool IsControl(WebSocketOpcode opcode) {
  return static_cast<uint8_t>(opcode) & 0x8;
}

// Leaves out 0x3-0x7 and 0xB-0xF, so a value that passes matches an enumerator and can be cast to
// WebSocketOpcode.
bool IsKnownOpcode(uint8_t opcode) {
  return opcode <= 0x2 || (opcode >= 0x8 && opcode <= 0xA);
}

}  // namespace

std::string EncodeWebSocketFrame(WebSocketOpcode opcode,
                                 bool fin,
                                 std::string_view payload,
                                 const WebSocketMask& mask) {
  std::string frame;
  // 14 is the longest header: 2 fixed bytes, 8 of extended length and 4 of mask.
  frame.reserve(payload.size() + 14);
  frame.push_back(
      static_cast<char>((fin ? 0x80 : 0) | static_cast<uint8_t>(opcode)));
  const uint64_t size = payload.size();
  // The shortest length form that fits is used, high byte first: 125 goes in the second byte
  // itself, 126 becomes the marker 126 then 00 7E, and 65536 needs the marker 127 and eight bytes.
  // 0x80 is the mask bit.
  if (size <= 125) {
    frame.push_back(static_cast<char>(0x80 | size));
  } else if (size <= 0xFFFF) {
    frame.push_back(static_cast<char>(0x80 | 126));
    frame.push_back(static_cast<char>(size >> 8));
    frame.push_back(static_cast<char>(size & 0xFF));
  } else {
    frame.push_back(static_cast<char>(0x80 | 127));
    for (int shift = 56; shift >= 0; shift -= 8)
      frame.push_back(static_cast<char>((size >> shift) & 0xFF));
  }
  for (uint8_t byte : mask)
    frame.push_back(static_cast<char>(byte));
  for (size_t i = 0; i < payload.size(); ++i) {
    frame.push_back(
        static_cast<char>(static_cast<uint8_t>(payload[i]) ^ mask[i % 4]));
  }
  return frame;
}

std::optional<std::string> EncodeMaskedWebSocketFrame(
    WebSocketOpcode opcode,
    bool fin,
    std::string_view payload) {
  // A control frame must also be final, so a ping with |fin| false gives nullopt too.
  if (IsControl(opcode) && (payload.size() > kMaxControlFramePayload || !fin))
    return std::nullopt;
  WebSocketMask mask;
  // Any result but 1 leaves the mask unusable, so no frame is built from it.
  if (RAND_bytes(mask.data(), static_cast<int>(mask.size())) != 1)
    return std::nullopt;
  return EncodeWebSocketFrame(opcode, fin, payload, mask);
}

// 1005 and 1006 are left out because they only report locally that a close had no code or that the
// connection was lost.
bool IsValidWebSocketCloseCode(uint16_t code) {
  return (code >= 1000 && code <= 1003) || (code >= 1007 && code <= 1014) ||
         (code >= 3000 && code <= 4999);
}

std::optional<std::string> BuildWebSocketClosePayload(uint16_t code,
                                                      std::string_view reason) {
  if (code == 0) {
    if (!reason.empty())
      return std::nullopt;
    return std::string();
  }
  // The code takes 2 of the 125 payload bytes, which leaves 123 for the reason.
  if (!IsValidWebSocketCloseCode(code) ||
      reason.size() > kMaxControlFramePayload - 2 || !IsStringUTF8(reason)) {
    return std::nullopt;
  }
  std::string payload;
  // High byte first: 1000 is sent as 03 E8.
  payload.push_back(static_cast<char>(code >> 8));
  payload.push_back(static_cast<char>(code & 0xFF));
  payload += reason;
  return payload;
}

const char* WebSocketParseErrorText(WebSocketParseError error) {
  switch (error) {
    case WebSocketParseError::kNone:
      return "no error";
    case WebSocketParseError::kReservedBits:
      return "a frame has reserved bits set";
    case WebSocketParseError::kUnknownOpcode:
      return "a frame has an unknown opcode";
    case WebSocketParseError::kMaskedFrame:
      return "the server sent a masked frame";
    case WebSocketParseError::kLengthTooLarge:
      return "a frame's length is out of range";
    case WebSocketParseError::kControlFrameTooLong:
      return "a control frame is longer than 125 bytes";
    case WebSocketParseError::kFragmentedControlFrame:
      return "a control frame is fragmented";
    case WebSocketParseError::kUnexpectedContinuation:
      return "a continuation frame came without a message to continue";
    case WebSocketParseError::kExpectedContinuation:
      return "a new message started before the last one ended";
    case WebSocketParseError::kMessageTooBig:
      return "a message is larger than the limit";
    case WebSocketParseError::kInvalidUtf8:
      return "a text message is not UTF-8";
    case WebSocketParseError::kInvalidClosePayload:
      return "a close frame carries an invalid code or payload";
    case WebSocketParseError::kFrameAfterClose:
      return "a frame came after the close frame";
  }
  // Reached only by a value that is none of the enumerators.
  return "unknown error";
}

WebSocketFrameParser::WebSocketFrameParser(size_t max_message_size)
    : max_message_size_(max_message_size) {}

WebSocketParseError WebSocketFrameParser::Feed(
    std::string_view bytes,
    std::vector<WebSocketMessage>* messages) {
  // The first error sticks: later calls return it and ignore their bytes.
  if (error_ != WebSocketParseError::kNone)
    return error_;
  if (closed_) {
    if (!bytes.empty())
      error_ = WebSocketParseError::kFrameAfterClose;
    return error_;
  }
  buffer_.append(bytes);
  while (!closed_ && ParseFrame(messages)) {
  }
  // Catches bytes that came in the same call behind the close frame. The close message is already
  // in |messages| by then, so a caller can get both it and an error.
  if (closed_ && !buffer_.empty() && error_ == WebSocketParseError::kNone)
    error_ = WebSocketParseError::kFrameAfterClose;
  return error_;
}

bool WebSocketFrameParser::ParseFrame(std::vector<WebSocketMessage>* messages) {
  // Nothing leaves |buffer_| until the whole frame is there, so returning false here or below
  // makes the next call read the same header again.
  if (buffer_.size() < 2)
    return false;
  const auto first = static_cast<uint8_t>(buffer_[0]);
  const auto second = static_cast<uint8_t>(buffer_[1]);
  // Header checks need only the first two bytes, so a bad frame is refused
  // before its payload arrives.
  if (first & 0x70)
    return Fail(WebSocketParseError::kReservedBits);
  const uint8_t opcode_bits = first & 0x0F;
  if (!IsKnownOpcode(opcode_bits))
    return Fail(WebSocketParseError::kUnknownOpcode);
  const auto opcode = static_cast<WebSocketOpcode>(opcode_bits);
  const bool fin = first & 0x80;
  if (second & 0x80)
    return Fail(WebSocketParseError::kMaskedFrame);
  uint64_t length = second & 0x7F;
  if (IsControl(opcode)) {
    if (!fin)
      return Fail(WebSocketParseError::kFragmentedControlFrame);
    // |length| may still be the marker 126 or 127 here; both exceed 125, so an extended length on
    // a control frame is refused without being read.
    if (length > kMaxControlFramePayload)
      return Fail(WebSocketParseError::kControlFrameTooLong);
  } else if (opcode == WebSocketOpcode::kContinuation) {
    if (!message_type_)
      return Fail(WebSocketParseError::kUnexpectedContinuation);
  } else if (message_type_) {
    return Fail(WebSocketParseError::kExpectedContinuation);
  }
  size_t header_size = 2;
  if (length == 126) {
    header_size = 4;
    if (buffer_.size() < header_size)
      return false;
    length = (static_cast<uint64_t>(static_cast<uint8_t>(buffer_[2])) << 8) |
             static_cast<uint8_t>(buffer_[3]);
  } else if (length == 127) {
    header_size = 10;
    if (buffer_.size() < header_size)
      return false;
    length = 0;
    for (size_t i = 2; i < 10; ++i)
      length = (length << 8) | static_cast<uint8_t>(buffer_[i]);
    if (length >> 63)
      return Fail(WebSocketParseError::kLengthTooLarge);
  }
  // Testing |length| first keeps the subtraction from wrapping. With a limit of 100 and 60 bytes
  // gathered, a frame of 50 fails since 60 > 50, before its payload is waited for.
  if (!IsControl(opcode) && (length > max_message_size_ ||
                             message_.size() > max_message_size_ - length)) {
    return Fail(WebSocketParseError::kMessageTooBig);
  }
  // The buffer holds at least |header_size| bytes by now, so this cannot wrap.
  if (buffer_.size() - header_size < length)
    return false;
  // A view into |buffer_|, valid only until the erase below; whatever is kept must be copied out
  // first.
  std::string_view payload = std::string_view(buffer_).substr(
      header_size, static_cast<size_t>(length));

  if (IsControl(opcode)) {
    WebSocketMessage message;
    message.type = opcode;
    message.data = std::string(payload);
    if (opcode == WebSocketOpcode::kClose) {
      // An empty payload is allowed and leaves |close_code| 0, but a single byte cannot hold a
      // code.
      if (payload.size() == 1)
        return Fail(WebSocketParseError::kInvalidClosePayload);
      if (payload.size() >= 2) {
        message.close_code =
            static_cast<uint16_t>((static_cast<uint8_t>(payload[0]) << 8) |
                                  static_cast<uint8_t>(payload[1]));
        if (!IsValidWebSocketCloseCode(message.close_code))
          return Fail(WebSocketParseError::kInvalidClosePayload);
        message.close_reason = std::string(payload.substr(2));
        if (!IsStringUTF8(message.close_reason))
          return Fail(WebSocketParseError::kInvalidUtf8);
      }
      closed_ = true;
    }
    messages->push_back(std::move(message));
  } else {
    if (opcode != WebSocketOpcode::kContinuation)
      message_type_ = opcode;
    message_.append(payload);
    // UTF-8 is checked on the joined text only, since a character may be split between two
    // fragments.
    if (fin) {
      if (*message_type_ == WebSocketOpcode::kText && !IsStringUTF8(message_))
        return Fail(WebSocketParseError::kInvalidUtf8);
      WebSocketMessage message;
      message.type = *message_type_;
      message.data = std::move(message_);
      // A moved-from string has unspecified contents, so it is cleared before the next message is
      // appended to it. Resetting the type lets a new text or binary frame start.
      message_.clear();
      message_type_.reset();
      messages->push_back(std::move(message));
    }
  }
  buffer_.erase(0, header_size + static_cast<size_t>(length));
  return true;
}

}  // namespace engine

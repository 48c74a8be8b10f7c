// Tests of the web-socket codec: the handshake's key and answer checks, client
// frame encoding, and the incremental parser of server frames.
#include <string>
#include <vector>

#include "engine/net/websocket/websocket_frame.h"
#include "engine/net/websocket/websocket_handshake.h"
#include "gtest/gtest.h"

namespace engine {
namespace {

// An unmasked frame as a server sends it; |first| is the FIN/RSV/opcode byte.
std::string ServerFrame(uint8_t first, std::string_view payload) {
  std::string frame(1, static_cast<char>(first));
  uint64_t size = payload.size();
  // Picks the shortest of the three length forms: the size itself up to 125, 126 followed by two
  // big-endian bytes, or 127 followed by eight. A size of 300 gives 126, 0x01, 0x2C. The top bit
  // of the second byte stays clear in each form, which is what marks the frame as unmasked.
  if (size <= 125) {
    frame.push_back(static_cast<char>(size));
  } else if (size <= 0xFFFF) {
    frame.push_back(126);
    frame.push_back(static_cast<char>(size >> 8));
    frame.push_back(static_cast<char>(size & 0xFF));
  } else {
    frame.push_back(127);
    // Most significant byte first: 70000 is 0x11170 and becomes 00 00 00 00 00 01 11 70. |shift|
    // has to be signed, as the loop ends when it reaches -8.
    for (int shift = 56; shift >= 0; shift -= 8)
      frame.push_back(static_cast<char>((size >> shift) & 0xFF));
  }
  frame.append(payload);
  return frame;
}

// The defaults suit messages other than close, which are expected to carry code 0 and no reason.
WebSocketMessage Message(WebSocketOpcode type,
                         std::string data,
                         uint16_t code = 0,
                         std::string reason = "") {
  return WebSocketMessage{type, std::move(data), code, std::move(reason)};
}

TEST(WebSocketHandshakeTest, AcceptOfTheSampleKey) {
  // The key and answer are the worked example of RFC 6455. A fixed pair catches a wrong GUID, hash
  // or encoding, which a test that recomputed the value in the same way would miss.
  EXPECT_EQ(ComputeWebSocketAccept("dGhlIHNhbXBsZSBub25jZQ=="),
            "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=");
}

TEST(WebSocketHandshakeTest, KeysAreFreshSixteenByteValues) {
  std::optional<std::string> first = GenerateWebSocketKey();
  std::optional<std::string> second = GenerateWebSocketKey();
  // Both are dereferenced below, so a failed generator has to end the test here.
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->size(), 24u);  // base64 of 16 bytes
  // Sixteen bytes are five groups of three and one byte over; that last byte takes two characters
  // and two padding signs.
  EXPECT_EQ(first->substr(22), "==");
  EXPECT_NE(*first, *second);
}

TEST(WebSocketHandshakeTest, RequestHeaders) {
  WebSocketHandshakeRequest request{"dGhlIHNhbXBsZSBub25jZQ==", {"chat", "v2"}};
  RequestHeaderList headers;
  std::string error;
  ASSERT_TRUE(AddWebSocketHandshakeHeaders(request, &headers, &error));
  EXPECT_EQ(headers.GetHeader("Upgrade"), "websocket");
  EXPECT_EQ(headers.GetHeader("Connection"), "Upgrade");
  EXPECT_EQ(headers.GetHeader("Sec-WebSocket-Key"), request.key);
  EXPECT_EQ(headers.GetHeader("Sec-WebSocket-Version"), "13");
  EXPECT_EQ(headers.GetHeader("Sec-WebSocket-Protocol"), "chat, v2");
  // Offering no extension is what entitles the validation to refuse an answer that names one.
  EXPECT_FALSE(headers.GetHeader("Sec-WebSocket-Extensions"));

  // In turn: a space inside a token, an empty name, a line break that would start another header
  // line, and a repeated offer.
  for (std::vector<std::string> bad :
       {std::vector<std::string>{"a b"}, std::vector<std::string>{""},
        std::vector<std::string>{"x\r\nEvil: 1"},
        std::vector<std::string>{"chat", "chat"}}) {
    RequestHeaderList refused;
    EXPECT_FALSE(
        AddWebSocketHandshakeHeaders({request.key, bad}, &refused, &error))
        << bad[0];
    EXPECT_FALSE(error.empty());
  }
}

TEST(WebSocketHandshakeTest, ValidatesTheAnswer) {
  const std::string key = "dGhlIHNhbXBsZSBub25jZQ==";
  const std::string accept = "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=";
  using Lines = std::vector<std::pair<std::string, std::string>>;
  const Lines good = {{"Upgrade", "websocket"},
                      {"Connection", "Upgrade"},
                      {"Sec-WebSocket-Accept", accept}};
  // Appends to a copy of |good|, so an extra line whose name is already there becomes a second
  // header of that name. The "two accepts" case depends on this.
  auto with = [&](Lines extra) {
    Lines lines = good;
    lines.insert(lines.end(), extra.begin(), extra.end());
    return lines;
  };
  // |offered| is the request's protocol list, and |protocol| is the one the result must report.
  // That is empty for refusals too, because a refused result carries only its error.
  struct Case {
    const char* label;
    int status;
    Lines lines;
    std::vector<std::string> offered;
    bool ok;
    const char* protocol;
  };
  // clang-format off
  const Case cases[] = {
      {"plain", 101, good, {}, true, ""},
      {"case-insensitive values", 101, {{"upgrade", "WebSocket"}, {"connection", "keep-alive, upgrade"}, {"sec-websocket-accept", accept}}, {}, true, ""},
      {"chosen protocol", 101, with({{"Sec-WebSocket-Protocol", "v2"}}), {"chat", "v2"}, true, "v2"},
      {"not 101", 200, good, {}, false, ""},
      {"no upgrade", 101, {{"Connection", "Upgrade"}, {"Sec-WebSocket-Accept", accept}}, {}, false, ""},
      {"wrong upgrade", 101, {{"Upgrade", "h2c"}, {"Connection", "Upgrade"}, {"Sec-WebSocket-Accept", accept}}, {}, false, ""},
      {"no connection", 101, {{"Upgrade", "websocket"}, {"Sec-WebSocket-Accept", accept}}, {}, false, ""},
      {"wrong accept", 101, {{"Upgrade", "websocket"}, {"Connection", "Upgrade"}, {"Sec-WebSocket-Accept", "AAAA"}}, {}, false, ""},
      {"two accepts", 101, with({{"Sec-WebSocket-Accept", accept}}), {}, false, ""},
      {"protocol not offered", 101, with({{"Sec-WebSocket-Protocol", "other"}}), {"chat"}, false, ""},
      {"protocol when none offered", 101, with({{"Sec-WebSocket-Protocol", "chat"}}), {}, false, ""},
      {"no protocol chosen", 101, good, {"chat"}, false, ""},
      {"two protocols", 101, with({{"Sec-WebSocket-Protocol", "chat"}, {"Sec-WebSocket-Protocol", "v2"}}), {"chat", "v2"}, false, ""},
      {"extension not offered", 101, with({{"Sec-WebSocket-Extensions", "permessage-deflate"}}), {}, false, ""},
  };
  // clang-format on
  for (const Case& c : cases) {
    ResponseHeaderBlock headers;
    for (const auto& [name, value] : c.lines)
      ASSERT_TRUE(headers.AddHeader(name, value));
    WebSocketHandshakeResult result =
        ValidateWebSocketHandshakeResponse(c.status, headers, {key, c.offered});
    EXPECT_EQ(result.ok, c.ok) << c.label << ": " << result.error;
    // The error text must be set exactly when the answer is refused, so a caller may test either
    // one.
    EXPECT_EQ(result.ok, result.error.empty()) << c.label;
    EXPECT_EQ(result.protocol, c.protocol) << c.label;
  }
}

TEST(WebSocketFrameTest, ClientFramesAreMaskedWithTheRightLength) {
  const WebSocketMask mask = {0x37, 0xfa, 0x21, 0x3d};
  // The masked "Hello" frame of the protocol's examples.
  EXPECT_EQ(EncodeWebSocketFrame(WebSocketOpcode::kText, true, "Hello", mask),
            std::string("\x81\x85\x37\xfa\x21\x3d\x7f\x9f\x4d\x51\x58", 11));
  // |header| is two fixed bytes, the extended length and the four mask bytes: 2 + 0 + 4 = 6, 2 + 2
  // + 4 = 8 and 2 + 8 + 4 = 14. The sizes stand on both sides of each change of length form.
  struct Case {
    size_t size;
    size_t header;
  };
  for (Case c : {Case{0, 6}, Case{125, 6}, Case{126, 8}, Case{65535, 8},
                 Case{65536, 14}}) {
    std::string frame = EncodeWebSocketFrame(WebSocketOpcode::kBinary, false,
                                             std::string(c.size, 'x'), mask);
    EXPECT_EQ(frame.size(), c.size + c.header) << c.size;
    // These frames are encoded with the final flag false, so the first byte is the bare binary
    // opcode without 0x80.
    EXPECT_EQ(static_cast<uint8_t>(frame[0]), 0x02) << c.size;
    EXPECT_TRUE(static_cast<uint8_t>(frame[1]) & 0x80) << c.size;
  }
  std::optional<std::string> first =
      EncodeMaskedWebSocketFrame(WebSocketOpcode::kText, true, "same");
  std::optional<std::string> second =
      EncodeMaskedWebSocketFrame(WebSocketOpcode::kText, true, "same");
  ASSERT_TRUE(first && second);
  // The four-byte payload uses the short length form, so the mask stands right after the two fixed
  // bytes, at offsets 2 to 5. Two random masks could match by chance, but only about once in 2^32
  // runs.
  EXPECT_NE(first->substr(2, 4), second->substr(2, 4)) << "mask reused";
  // Control frames carry at most 125 payload bytes, so 126 is the first size to be refused.
  EXPECT_FALSE(EncodeMaskedWebSocketFrame(WebSocketOpcode::kPing, true,
                                          std::string(126, 'p')));
  // A control frame may not be fragmented, so a close without the final flag is refused even with
  // an empty payload.
  EXPECT_FALSE(EncodeMaskedWebSocketFrame(WebSocketOpcode::kClose, false, ""));
}

TEST(WebSocketFrameTest, ClosePayloads) {
  // The code goes first in big-endian order: 1000 is 0x03E8. The literal is split because "\xe8b"
  // would read the b as one more hex digit.
  EXPECT_EQ(BuildWebSocketClosePayload(1000, "bye"), std::string("\x03\xe8"
                                                                 "bye",
                                                                 5));
  // Code 0 stands for no code at all. That gives an empty payload, which is a success and differs
  // from nullopt; a reason cannot stand without a code.
  EXPECT_EQ(BuildWebSocketClosePayload(0, ""), "");
  EXPECT_FALSE(BuildWebSocketClosePayload(0, "reason without a code"));
  // The protocol reserves 1005 for reporting that no code was received, so it must not be sent.
  // 999 and 5000 lie just outside the range of 1000 to 4999.
  EXPECT_FALSE(BuildWebSocketClosePayload(1005, ""));
  EXPECT_FALSE(BuildWebSocketClosePayload(999, ""));
  EXPECT_FALSE(BuildWebSocketClosePayload(5000, ""));
  // The two code bytes leave 125 - 2 = 123 for the reason, so 124 is one too many. The last check
  // below takes the highest code and the longest reason together.
  EXPECT_FALSE(BuildWebSocketClosePayload(1000, std::string(124, 'r')));
  EXPECT_FALSE(BuildWebSocketClosePayload(1000, "\xff"));
  EXPECT_TRUE(BuildWebSocketClosePayload(4999, std::string(123, 'r')));
}

// A stream of every kind of frame, fragmented and interleaved.
std::string SampleStream() {
  // The sizes 300 and 70000 bring in the 16-bit and 64-bit length forms. The ping sits between
  // fragments of the binary message, which the protocol allows for control frames. The text
  // fragment ending in 0xC3 is incomplete UTF-8 by itself, so the check has to span fragments.
  return ServerFrame(0x81, "hi") +                     // text
         ServerFrame(0x02, std::string(300, 'b')) +    // binary, first part
         ServerFrame(0x89, "ping!") +                  // ping in between
         ServerFrame(0x00, "") +                       // empty continuation
         ServerFrame(0x80, std::string(70000, 'c')) +  // last part, 64-bit
         ServerFrame(0x8A, "") +                       // pong
         ServerFrame(0x01, "caf\xc3") +                // UTF-8 split across
         ServerFrame(0x80, "\xa9") +                   // two fragments
         ServerFrame(0x88, std::string("\x03\xe8"
                                       "done",
                                       6));
}

std::vector<WebSocketMessage> SampleMessages() {
  using O = WebSocketOpcode;
  // Messages appear in the order they complete, so the ping precedes the binary message it
  // interrupted. The empty continuation adds nothing to the 300 + 70000 bytes. A close message
  // keeps its raw payload as data beside the decoded code and reason.
  return {Message(O::kText, "hi"),
          Message(O::kPing, "ping!"),
          Message(O::kBinary, std::string(300, 'b') + std::string(70000, 'c')),
          Message(O::kPong, ""),
          Message(O::kText, "caf\xc3\xa9"),
          Message(O::kClose,
                  std::string("\x03\xe8"
                              "done",
                              6),
                  1000, "done")};
}

TEST(WebSocketFrameParserTest, SplitAtEveryByteParsesTheSame) {
  const std::string stream = SampleStream();
  {
    WebSocketFrameParser parser;
    std::vector<WebSocketMessage> whole;
    ASSERT_EQ(parser.Feed(stream, &whole), WebSocketParseError::kNone);
    EXPECT_EQ(whole, SampleMessages());
    EXPECT_TRUE(parser.closed());
  }
  // Split in two at every boundary of the header-heavy start, and fed byte by
  // byte once.
  const size_t header_region = 400;
  // The first five frames put their headers within the first 327 bytes (4 + 304 + 7 + 2 + 10), so
  // splits up to 400 cut through each of them and on into the 70000-byte payload. Split 0 also
  // feeds an empty piece first.
  for (size_t split = 0; split <= header_region; ++split) {
    WebSocketFrameParser parser;
    std::vector<WebSocketMessage> messages;
    ASSERT_EQ(parser.Feed(std::string_view(stream).substr(0, split), &messages),
              WebSocketParseError::kNone)
        << split;
    ASSERT_EQ(parser.Feed(std::string_view(stream).substr(split), &messages),
              WebSocketParseError::kNone)
        << split;
    ASSERT_EQ(messages, SampleMessages()) << split;
  }
  // The frames after the long payload take 2 + 6 + 3 + 8 = 19 bytes, so the last 200 cover their
  // boundaries and the end of that payload. The final split feeds an empty piece after the close
  // frame, which must not count as a frame after close.
  for (size_t split = stream.size() - 200; split <= stream.size(); ++split) {
    WebSocketFrameParser parser;
    std::vector<WebSocketMessage> messages;
    // The result needs no check here: an error stays with the parser and would come back from the
    // second Feed.
    parser.Feed(std::string_view(stream).substr(0, split), &messages);
    ASSERT_EQ(parser.Feed(std::string_view(stream).substr(split), &messages),
              WebSocketParseError::kNone)
        << split;
    ASSERT_EQ(messages, SampleMessages()) << split;
  }
  WebSocketFrameParser parser;
  std::vector<WebSocketMessage> messages;
  // The view points at the loop variable, so the parser has to copy what it keeps beyond the call.
  for (char byte : stream)
    ASSERT_EQ(parser.Feed(std::string_view(&byte, 1), &messages),
              WebSocketParseError::kNone);
  EXPECT_EQ(messages, SampleMessages());
}

TEST(WebSocketFrameParserTest, ProtocolViolationsAreRefused) {
  using E = WebSocketParseError;
  // |bytes| is fed in one call. In the first bytes 0x80 is the final flag, 0x40 and 0x10 are
  // reserved bits and the low four bits are the opcode: 0xC1 is a final text frame with the 0x40
  // bit set. In the close cases 0x03ED is 1005 and 0x03E7 is 999.
  struct Case {
    const char* label;
    std::string bytes;
    WebSocketParseError error;
  };
  // clang-format off
  const Case cases[] = {
      {"RSV1", ServerFrame(0xC1, "x"), E::kReservedBits},
      {"RSV3", ServerFrame(0x91, "x"), E::kReservedBits},
      {"opcode 3", ServerFrame(0x83, "x"), E::kUnknownOpcode},
      {"opcode 0xB", ServerFrame(0x8B, "x"), E::kUnknownOpcode},
      {"masked", std::string("\x81\x81\x00\x00\x00\x00x", 7), E::kMaskedFrame},
      {"64-bit top bit", std::string("\x82\x7f\x80\x00\x00\x00\x00\x00\x00\x00", 10), E::kLengthTooLarge},
      {"long ping", ServerFrame(0x89, std::string(126, 'p')), E::kControlFrameTooLong},
      {"fragmented ping", ServerFrame(0x09, "p"), E::kFragmentedControlFrame},
      {"lone continuation", ServerFrame(0x80, "x"), E::kUnexpectedContinuation},
      {"text inside binary", ServerFrame(0x02, "a") + ServerFrame(0x81, "b"), E::kExpectedContinuation},
      {"too big at once", ServerFrame(0x82, std::string(1025, 'x')), E::kMessageTooBig},
      {"too big in parts", ServerFrame(0x02, std::string(600, 'x')) + ServerFrame(0x80, std::string(600, 'x')), E::kMessageTooBig},
      {"bad UTF-8", ServerFrame(0x81, "\xc3\x28"), E::kInvalidUtf8},
      {"truncated UTF-8", ServerFrame(0x81, "caf\xc3"), E::kInvalidUtf8},
      {"surrogate", ServerFrame(0x81, "\xed\xa0\x80"), E::kInvalidUtf8},
      {"one-byte close", ServerFrame(0x88, "\x03"), E::kInvalidClosePayload},
      {"close 1005", ServerFrame(0x88, "\x03\xed"), E::kInvalidClosePayload},
      {"close 999", ServerFrame(0x88, "\x03\xe7"), E::kInvalidClosePayload},
      {"close reason not UTF-8", ServerFrame(0x88, "\x03\xe8\xff"), E::kInvalidUtf8},
      {"frame after close", ServerFrame(0x88, "") + ServerFrame(0x81, "x"), E::kFrameAfterClose},
  };
  // clang-format on
  for (const Case& c : cases) {
    // The limit applies to the whole message: 1025 bytes exceed it in one frame, while two parts
    // of 600 each fit but make 1200 together.
    WebSocketFrameParser parser(/*max_message_size=*/1024);
    std::vector<WebSocketMessage> messages;
    EXPECT_EQ(parser.Feed(c.bytes, &messages), c.error) << c.label;
    // A failed parser stays failed.
    EXPECT_EQ(parser.Feed(ServerFrame(0x81, "ok"), &messages), c.error)
        << c.label;
    // Ties the error texts to the table, so an error listed here without a text of its own fails
    // the test.
    EXPECT_STRNE(WebSocketParseErrorText(c.error), "unknown error");
  }
}

// A frame over the limit is refused from its header, before its payload
// arrives.
TEST(WebSocketFrameParserTest, OversizedFrameRefusedFromItsHeader) {
  WebSocketFrameParser parser(/*max_message_size=*/1024);
  std::vector<WebSocketMessage> messages;
  // A size of 2000 needs the 16-bit form, so the header is four bytes: 0x82, 126, 0x07, 0xD0. None
  // of the payload is fed, so the error can only come from the announced length.
  std::string header = ServerFrame(0x82, std::string(2000, 'x')).substr(0, 4);
  EXPECT_EQ(parser.Feed(header, &messages),
            WebSocketParseError::kMessageTooBig);
}

}  // namespace
}  // namespace engine

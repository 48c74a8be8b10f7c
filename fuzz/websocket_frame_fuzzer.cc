// Fuzzes the web-socket frame parser. Input: two split bytes, then the bytes
// a server sends. Fed whole, or in three pieces cut where the split bytes
// say, the parser gives the same messages and the same error; nothing
// crashes and no message exceeds the limit.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/base/check.h"
#include "engine/net/websocket/websocket_frame.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2)
    return 0;
  const size_t kMaxMessage = 4096;
  std::string_view bytes(reinterpret_cast<const char*>(data) + 2, size - 2);
  size_t first_cut = bytes.empty() ? 0 : data[0] % (bytes.size() + 1);
  size_t second_cut =
      first_cut +
      (bytes.empty() ? 0 : data[1] % (bytes.size() - first_cut + 1));

  engine::WebSocketFrameParser whole_parser(kMaxMessage);
  std::vector<engine::WebSocketMessage> whole;
  engine::WebSocketParseError whole_error = whole_parser.Feed(bytes, &whole);

  engine::WebSocketFrameParser split_parser(kMaxMessage);
  std::vector<engine::WebSocketMessage> split;
  split_parser.Feed(bytes.substr(0, first_cut), &split);
  split_parser.Feed(bytes.substr(first_cut, second_cut - first_cut), &split);
  engine::WebSocketParseError split_error =
      split_parser.Feed(bytes.substr(second_cut), &split);

  CHECK(whole_error == split_error);
  CHECK(whole == split);
  for (const engine::WebSocketMessage& message : whole) {
    CHECK(message.type != engine::WebSocketOpcode::kContinuation);
    CHECK_LE(message.data.size(), kMaxMessage);
  }
  return 0;
}

// The web sockets of a page. The renderer never connects itself: a page's
// `new WebSocket(url)` asks the main process through FrameWebSocketHost (an
// interface associated with the frame, so it keeps its order with the
// frame's commits), handing it the two ends of a pipe pair made for that
// socket: the main process serves PageWebSocket on the first (what the page
// sends) and calls PageWebSocketClient on the second (what the server sent,
// and how the connection went). Closing either end drops the connection.
//
// The main process checks every record: the URL (ws: or wss:, no user name
// or password, at most kMaxPageWebSocketUrlBytes), the subprotocols (tokens,
// no two alike, at most kMaxPageWebSocketProtocols), each message (at most
// kMaxPageWebSocketMessageBytes, text in UTF-8) and each close (code 0, 1000
// or 3000-4999, a reason of at most 123 UTF-8 bytes only with a code). A
// record that breaks one is a bad message: the renderer ends.
//
// Flow control: the client acknowledges what it took of the server's
// messages (MessagesTaken) and the main process stops reading from the
// connection while too much is unacknowledged; what the page sent counts as
// buffered until SendDataDrained says it reached the connection.
#ifndef ENGINE_CONTENT_INTERFACES_FRAME_WEB_SOCKET_H_
#define ENGINE_CONTENT_INTERFACES_FRAME_WEB_SOCKET_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "engine/ipc/interface_method.h"
#include "engine/ipc/pending_receiver.h"
#include "engine/ipc/pending_remote.h"
#include "engine/ipc/record_codec.h"

namespace engine {

struct FrameWebSocketHost {
  static constexpr char kName[] = "vornelle.content.FrameWebSocketHost";
};
struct PageWebSocket {
  static constexpr char kName[] = "vornelle.content.PageWebSocket";
};
struct PageWebSocketClient {
  static constexpr char kName[] = "vornelle.content.PageWebSocketClient";
};

// The largest message either way: a larger one from the server closes the
// connection with 1009, a page's larger one fails its socket in the
// renderer (so a larger one reaching the main process is forged).
inline constexpr size_t kMaxPageWebSocketMessageBytes = 16u << 20;
inline constexpr size_t kMaxPageWebSocketUrlBytes = 8 * 1024;
inline constexpr size_t kMaxPageWebSocketProtocols = 64;
// The longest close reason, in UTF-8 bytes (what fits a control frame).
inline constexpr size_t kMaxPageWebSocketCloseReasonBytes = 123;
// The web sockets one frame keeps open at once.
inline constexpr size_t kMaxPageWebSocketsPerFrame = 256;

struct PageWebSocketConnectRecord {
  // Absolute, resolved by the document.
  std::string url;
  std::vector<std::string> protocols;
  // The end the main process serves, and the one it calls.
  ipc::PendingReceiver<PageWebSocket> socket;
  ipc::PendingRemote<PageWebSocketClient> client;
  static constexpr auto Fields() {
    using R = PageWebSocketConnectRecord;
    return std::make_tuple(
        ipc::RecordField(&R::url), ipc::RecordField(&R::protocols),
        ipc::RecordField(&R::socket), ipc::RecordField(&R::client));
  }
};

struct PageWebSocketMessageRecord {
  bool binary = false;
  std::string data;
  static constexpr auto Fields() {
    using R = PageWebSocketMessageRecord;
    return std::make_tuple(ipc::RecordField(&R::binary),
                           ipc::RecordField(&R::data));
  }
};

// A close the page asked for; `code` 0 sends none.
struct PageWebSocketCloseRecord {
  uint16_t code = 0;
  std::string reason;
  static constexpr auto Fields() {
    using R = PageWebSocketCloseRecord;
    return std::make_tuple(ipc::RecordField(&R::code),
                           ipc::RecordField(&R::reason));
  }
};

struct PageWebSocketBytesRecord {
  uint64_t bytes = 0;
  static constexpr auto Fields() {
    return std::make_tuple(ipc::RecordField(&PageWebSocketBytesRecord::bytes));
  }
};

struct PageWebSocketOpenRecord {
  std::string protocol;
  std::string extensions;
  static constexpr auto Fields() {
    using R = PageWebSocketOpenRecord;
    return std::make_tuple(ipc::RecordField(&R::protocol),
                           ipc::RecordField(&R::extensions));
  }
};

// The end of the connection, always the client's last call: `failed` when
// it failed (the page sees an error event first); the server's close code
// and reason, or 1006 when the connection was lost.
struct PageWebSocketDropRecord {
  bool failed = false;
  bool was_clean = false;
  uint16_t code = 1006;
  std::string reason;
  static constexpr auto Fields() {
    using R = PageWebSocketDropRecord;
    return std::make_tuple(
        ipc::RecordField(&R::failed), ipc::RecordField(&R::was_clean),
        ipc::RecordField(&R::code), ipc::RecordField(&R::reason));
  }
};

struct PageWebSocketEmptyRecord {
  static constexpr auto Fields() { return std::make_tuple(); }
};

// clang-format off
namespace frame_web_socket_host {
using Connect = ipc::OneWayMethod<FrameWebSocketHost, 0x4C1D3C00,
                                  PageWebSocketConnectRecord>;
}  // namespace frame_web_socket_host

namespace page_web_socket {
using SendMessage = ipc::OneWayMethod<PageWebSocket, 0x4C1D3C10,
                                      PageWebSocketMessageRecord>;
using Close = ipc::OneWayMethod<PageWebSocket, 0x4C1D3C11,
                                PageWebSocketCloseRecord>;
// The page took this many bytes of the server's messages.
using MessagesTaken = ipc::OneWayMethod<PageWebSocket, 0x4C1D3C12,
                                        PageWebSocketBytesRecord>;
}  // namespace page_web_socket

namespace page_web_socket_client {
using DidOpen = ipc::OneWayMethod<PageWebSocketClient, 0x4C1D3C20,
                                  PageWebSocketOpenRecord>;
using DidReceiveMessage = ipc::OneWayMethod<PageWebSocketClient, 0x4C1D3C21,
                                            PageWebSocketMessageRecord>;
// The server started the closing handshake.
using DidStartClosing = ipc::OneWayMethod<PageWebSocketClient, 0x4C1D3C22,
                                          PageWebSocketEmptyRecord>;
using DidDrainSendData = ipc::OneWayMethod<PageWebSocketClient, 0x4C1D3C23,
                                           PageWebSocketBytesRecord>;
using DidDrop = ipc::OneWayMethod<PageWebSocketClient, 0x4C1D3C24,
                                  PageWebSocketDropRecord>;
}  // namespace page_web_socket_client
// clang-format on

}  // namespace engine

#endif  // ENGINE_CONTENT_INTERFACES_FRAME_WEB_SOCKET_H_

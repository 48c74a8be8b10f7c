// Forged web-socket requests of the test child.
#include "engine/content/test/forged_web_socket_requests.h"

#include <memory>
#include <utility>
#include <vector>

#include "engine/content/interfaces/frame_web_socket.h"
#include "engine/content/renderer/renderer_frame.h"
#include "engine/ipc/pending_remote.h"
#include "engine/ipc/remote.h"
#include "engine/ipc/scoped_endpoint.h"

namespace engine {
namespace {

// The forged sockets' ends, kept open so the main process reads every
// message before it sees them close.
struct ForgedSocket {
  ipc::Remote<PageWebSocket> socket;
  // Never read: what the main process reports stays queued.
  ipc::ScopedEndpoint client;
};

std::vector<std::unique_ptr<ForgedSocket>>& ForgedSockets() {
  static std::vector<std::unique_ptr<ForgedSocket>> sockets;
  return sockets;
}

// Asks for a socket to `url` on the frame's host.
ForgedSocket* Connect(RendererFrame* frame, const std::string& url) {
  auto forged = std::make_unique<ForgedSocket>();
  PageWebSocketConnectRecord record;
  record.url = url;
  record.socket = forged->socket.BindNewPipeAndPassReceiver();
  auto [ours, theirs] = ipc::ScopedEndpoint::CreatePair();
  forged->client = std::move(ours);
  record.client = ipc::PendingRemote<PageWebSocketClient>(std::move(theirs));
  frame->GetWebSocketHost()->Send<frame_web_socket_host::Connect>(
      std::move(record));
  ForgedSockets().push_back(std::move(forged));
  return ForgedSockets().back().get();
}

}  // namespace

bool ForgeWebSocketRequest(RendererFrame* frame, const std::string& what) {
  constexpr char kLoopback[] = "ws://127.0.0.1:1/socket";
  if (what == "web-socket-bad-scheme") {
    Connect(frame, "http://127.0.0.1:1/socket");
  } else if (what == "web-socket-credentials") {
    Connect(frame, "ws://user:secret@127.0.0.1:1/socket");
  } else if (what == "web-socket-oversize-message") {
    Connect(frame, kLoopback)
        ->socket.Send<page_web_socket::SendMessage>(PageWebSocketMessageRecord{
            true, std::string(kMaxPageWebSocketMessageBytes + 1, 'x')});
  } else if (what == "web-socket-bad-close") {
    Connect(frame, kLoopback)
        ->socket.Send<page_web_socket::Close>(
            PageWebSocketCloseRecord{1006, "reserved"});
  } else {
    return false;
  }
  return true;
}

}  // namespace engine

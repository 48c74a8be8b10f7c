// The main process's side of a frame's web sockets (FrameWebSocketHost and
// each socket's PageWebSocket, see frame_web_socket.h). Everything the
// renderer sends is checked here before the network hears of it: the URL
// (ws: or wss:, no credentials, a length limit), the subprotocols, each
// message and close. The handshake carries the frame's committed origin as
// Origin (never one the renderer names) and the partition's cookies; it goes
// through the embedder's interception hook (MayInterceptWebSocket), else the
// web contents' network context.
//
// The sockets go with the document that opened them: a commit of another
// document, the renderer's end and the frame's end close them all.
#ifndef ENGINE_CONTENT_BROWSER_RENDER_FRAME_HOST_WEB_SOCKETS_H_
#define ENGINE_CONTENT_BROWSER_RENDER_FRAME_HOST_WEB_SOCKETS_H_

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/weak_ptr.h"
#include "engine/content/browser/render_frame_host_impl.h"
#include "engine/content/interfaces/frame_web_socket.h"
#include "engine/ipc/receiver.h"

namespace engine {

// Whether the renderer may ask for a socket to `url` offering `protocols`
// (ws: or wss: with a host, no user name or password, at most
// kMaxPageWebSocketUrlBytes, no fragment; protocols tokens, no two alike,
// at most kMaxPageWebSocketProtocols); the reason when not.
bool CheckPageWebSocketRequest(const CanonicalUrl& url,
                               const std::vector<std::string>& protocols,
                               std::string* reason);
// Whether the renderer may send this close (code 0, 1000 or 3000-4999; a
// reason of at most 123 bytes of UTF-8, only with a code).
bool IsValidPageWebSocketClose(const PageWebSocketCloseRecord& record);

// Owned by its RenderFrameHostImpl. Threading: the UI thread.
class RenderFrameHostImpl::WebSockets {
 public:
  explicit WebSockets(RenderFrameHostImpl* frame);
  WebSockets(const WebSockets&) = delete;
  WebSockets& operator=(const WebSockets&) = delete;
  // Drops every connection.
  ~WebSockets();

  void Bind(ipc::ScopedEndpoint end);
  // Drops every connection (the document went).
  void CloseAll();
  size_t socket_count() const { return sockets_.size(); }

 private:
  class Socket;

  void OnConnect(PageWebSocketConnectRecord record);
  void Remove(Socket* socket);

  RenderFrameHostImpl* const frame_;
  std::vector<std::unique_ptr<ipc::Receiver<FrameWebSocketHost>>> hosts_;
  std::map<Socket*, std::unique_ptr<Socket>> sockets_;
  WeakPtrFactory<WebSockets> weak_factory_{this};
};

}  // namespace engine

#endif  // ENGINE_CONTENT_BROWSER_RENDER_FRAME_HOST_WEB_SOCKETS_H_

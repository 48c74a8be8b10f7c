// Serving a frame's web sockets: the renderer's requests checked, the
// connection made through the embedder's hook or the network context, and
// the frames relayed both ways.
#include "engine/content/browser/render_frame_host_web_sockets.h"

#include <algorithm>
#include <utility>

#include "engine/base/bind.h"
#include "engine/base/single_thread_task_runner.h"
#include "engine/base/utf_string_conversions.h"
#include "engine/content/browser/frame_interface_binder_map.h"
#include "engine/content/browser/web_contents.h"
#include "engine/content/common/content_browser_client.h"
#include "engine/content/common/content_client.h"
#include "engine/net/http_token.h"
#include "engine/net/websocket/websocket.h"

namespace engine {
namespace {

// A renderer needs one connection per document; a few more are let be.
constexpr size_t kMaxWebSocketHosts = 8;

}  // namespace

bool CheckPageWebSocketRequest(const CanonicalUrl& url,
                               const std::vector<std::string>& protocols,
                               std::string* reason) {
  if (!url.is_valid() || (!url.SchemeIs("ws") && !url.SchemeIs("wss")) ||
      url.host().empty()) {
    *reason = "a web socket to a URL that is not ws: or wss:";
    return false;
  }
  if (!url.username().empty() || !url.password().empty()) {
    *reason = "a web socket URL with credentials";
    return false;
  }
  if (url.spec().size() > kMaxPageWebSocketUrlBytes || url.has_ref()) {
    *reason = "a web socket URL too long or with a fragment";
    return false;
  }
  if (protocols.size() > kMaxPageWebSocketProtocols) {
    *reason = "too many web socket subprotocols";
    return false;
  }
  for (size_t i = 0; i < protocols.size(); ++i) {
    if (!IsValidHeaderName(protocols[i]) ||
        std::find(protocols.begin(), protocols.begin() + i, protocols[i]) !=
            protocols.begin() + i) {
      *reason = "a web socket subprotocol that is no token or repeats";
      return false;
    }
  }
  return true;
}

bool IsValidPageWebSocketClose(const PageWebSocketCloseRecord& record) {
  if (record.code != 0 && record.code != 1000 &&
      (record.code < 3000 || record.code > 4999)) {
    return false;
  }
  if (record.code == 0 && !record.reason.empty())
    return false;
  return record.reason.size() <= kMaxPageWebSocketCloseReasonBytes &&
         IsStringUTF8(record.reason);
}

// One page socket: the renderer's two ends and the connection.
class RenderFrameHostImpl::WebSockets::Socket : public WebSocketClient {
 public:
  Socket(WebSockets* owner,
         ipc::PendingReceiver<PageWebSocket> receiver,
         ipc::PendingRemote<PageWebSocketClient> client)
      : owner_(owner),
        receiver_(std::move(receiver)),
        client_(std::move(client)) {
    namespace m = page_web_socket;
    receiver_.On<m::SendMessage>(
        BindRepeating(&Socket::OnSendMessage, Unretained(this)));
    receiver_.On<m::Close>(BindRepeating(&Socket::OnClose, Unretained(this)));
    receiver_.On<m::MessagesTaken>(
        BindRepeating(&Socket::OnMessagesTaken, Unretained(this)));
    // Either end closing means the page's object is gone: drop.
    receiver_.set_disconnect_handler(
        BindOnce(&Socket::RemoveSoon, weak_factory_.GetWeakPtr()));
    client_.set_disconnect_handler(
        BindOnce(&Socket::RemoveSoon, weak_factory_.GetWeakPtr()));
  }

  void Start(std::unique_ptr<WebSocket> socket) {
    socket_ = std::move(socket);
    if (!socket_) {
      failed_ = true;
      OnDropChannel(false, 1006, std::string());
      return;
    }
    socket_->TakeMessagesExplicitly();
  }

 private:
  // From the renderer.
  void OnSendMessage(PageWebSocketMessageRecord record) {
    if (record.data.size() > kMaxPageWebSocketMessageBytes ||
        (!record.binary && !IsStringUTF8(record.data))) {
      owner_->frame_->BadMessage(
          "a web socket message too large or not UTF-8 text");
      return;
    }
    if (!open_) {
      // Sent before the page heard of the open, or after the end: a page
      // cannot (it checks its state), so only a race with the end lands here.
      if (!ended_ && !established_) {
        owner_->frame_->BadMessage("a web socket message before the open");
      }
      return;
    }
    // Once either side started closing, what the page still sent (before it
    // heard) goes nowhere.
    if (closing_ || server_closing_)
      return;
    if (!socket_->SendMessage(record.binary ? WebSocketMessageType::kBinary
                                            : WebSocketMessageType::kText,
                              record.data)) {
      // More unsent than the connection keeps: the socket fails.
      failed_ = true;
      socket_.reset();
      OnDropChannel(false, 1006, std::string());
    }
  }

  void OnClose(PageWebSocketCloseRecord record) {
    if (!IsValidPageWebSocketClose(record)) {
      owner_->frame_->BadMessage(
          "a web socket close with a bad code or reason");
      return;
    }
    if (socket_ && !closing_) {
      closing_ = true;
      socket_->StartClosingHandshake(record.code, record.reason);
    }
  }

  void OnMessagesTaken(PageWebSocketBytesRecord record) {
    if (record.bytes > untaken_) {
      owner_->frame_->BadMessage("a web socket took more than it was sent");
      return;
    }
    untaken_ -= record.bytes;
    if (socket_)
      socket_->MessagesTaken(record.bytes);
  }

  // WebSocketClient:
  void OnConnectionEstablished(
      const std::string& selected_protocol,
      const std::string& extensions,
      const WebSocketHandshakeResponseRecord& response) override {
    established_ = true;
    open_ = true;
    client_.Send<page_web_socket_client::DidOpen>(
        PageWebSocketOpenRecord{selected_protocol, extensions});
  }
  void OnMessage(WebSocketMessageType type, std::string data) override {
    untaken_ += data.size();
    client_.Send<page_web_socket_client::DidReceiveMessage>(
        PageWebSocketMessageRecord{type == WebSocketMessageType::kBinary,
                                   std::move(data)});
  }
  void OnClosingHandshake() override {
    server_closing_ = true;
    client_.Send<page_web_socket_client::DidStartClosing>(
        PageWebSocketEmptyRecord());
  }
  void OnFailure(const std::string& message,
                 int net_error,
                 int response_code) override {
    failed_ = true;
  }
  void OnDropChannel(bool was_clean,
                     uint16_t code,
                     const std::string& reason) override {
    if (ended_)
      return;
    ended_ = true;
    open_ = false;
    PageWebSocketDropRecord record;
    record.failed = failed_;
    record.was_clean = was_clean && !failed_;
    record.code = failed_ ? 1006 : code;
    record.reason = failed_ ? std::string() : reason;
    if (client_.is_bound())
      client_.Send<page_web_socket_client::DidDrop>(std::move(record));
    // The renderer closes its ends once it heard; until then what it sent
    // is still read (and checked).
  }
  void OnSendDataDrained(uint64_t bytes) override {
    client_.Send<page_web_socket_client::DidDrainSendData>(
        PageWebSocketBytesRecord{bytes});
  }

  void RemoveSoon() {
    SingleThreadTaskRunner::GetCurrentDefault()->PostTask(
        FROM_HERE, BindOnce(
                       [](WeakPtr<Socket> socket) {
                         if (socket)
                           socket->owner_->Remove(socket.get());
                       },
                       weak_factory_.GetWeakPtr()));
  }

  WebSockets* const owner_;
  ipc::Receiver<PageWebSocket> receiver_;
  ipc::Remote<PageWebSocketClient> client_;
  std::unique_ptr<WebSocket> socket_;
  bool established_ = false;
  bool open_ = false;
  bool closing_ = false;
  bool server_closing_ = false;
  bool failed_ = false;
  bool ended_ = false;
  // Bytes of the server's messages sent to the renderer and not yet taken.
  uint64_t untaken_ = 0;
  WeakPtrFactory<Socket> weak_factory_{this};
};

RenderFrameHostImpl::WebSockets::WebSockets(RenderFrameHostImpl* frame)
    : frame_(frame) {}

RenderFrameHostImpl::WebSockets::~WebSockets() = default;

void RenderFrameHostImpl::WebSockets::Bind(ipc::ScopedEndpoint end) {
  if (hosts_.size() >= kMaxWebSocketHosts)
    return;  // the end closes
  auto receiver = std::make_unique<ipc::Receiver<FrameWebSocketHost>>(
      ipc::PendingReceiver<FrameWebSocketHost>(std::move(end)));
  receiver->On<frame_web_socket_host::Connect>(
      BindRepeating(&WebSockets::OnConnect, weak_factory_.GetWeakPtr()));
  hosts_.push_back(std::move(receiver));
}

void RenderFrameHostImpl::WebSockets::CloseAll() {
  // Destroying a socket drops its connection and closes the renderer's ends
  // (the page's object hears of the end, if it is still there).
  sockets_.clear();
}

void RenderFrameHostImpl::WebSockets::Remove(Socket* socket) {
  sockets_.erase(socket);
}

void RenderFrameHostImpl::WebSockets::OnConnect(
    PageWebSocketConnectRecord record) {
  const CanonicalUrl url(record.url);
  std::string reason;
  if (!CheckPageWebSocketRequest(url, record.protocols, &reason)) {
    frame_->BadMessage(reason);
    return;
  }
  if (!record.socket.is_valid() || !record.client.is_valid()) {
    frame_->BadMessage("a web socket request without its ends");
    return;
  }
  if (sockets_.size() >= kMaxPageWebSocketsPerFrame) {
    // The ends close: the page's socket fails.
    return;
  }
  auto socket = std::make_unique<Socket>(this, std::move(record.socket),
                                         std::move(record.client));
  Socket* started = socket.get();
  sockets_.emplace(started, std::move(socket));

  WebSocketRequestRecord request;
  request.url = url;
  request.requested_protocols = std::move(record.protocols);
  request.max_message_size = kMaxPageWebSocketMessageBytes;
  request.send_cookies = true;
  WebContents* contents = frame_->GetWebContents();
  // Only a committed document of a real origin opens sockets; the origin
  // is the main process's record of it.
  const bool has_document = frame_->live_ && frame_->committed_id_ != 0 &&
                            !frame_->committed_is_error_;
  // An opaque origin goes as "null": a server checking Origin must not
  // take the page for a client that sends none.
  request.origin = has_document ? frame_->committed_origin_ : std::string();
  if (request.origin.empty())
    request.origin = "null";
  // The handshake carries the document's user agent, as its other requests
  // do.
  if (has_document && !frame_->committed_user_agent_.empty())
    request.headers.SetHeader("User-Agent", frame_->committed_user_agent_);
  if (contents) {
    if (auto* main = static_cast<RenderFrameHostImpl*>(
            contents->GetPrimaryMainFrame())) {
      request.site_for_cookies = main->GetLastCommittedUrl();
    }
  }
  std::unique_ptr<WebSocket> connection;
  ContentClient* content = GetContentClient();
  ContentBrowserClient* client = content ? content->browser() : nullptr;
  if (!has_document || !contents) {
    // Nothing to connect for: the page's socket fails.
  } else if (client && client->MayInterceptWebSocket(frame_)) {
    connection = client->ConnectWebSocket(frame_, std::move(request), started);
  } else if (WebSocketFactory* factory =
                 contents->network_websocket_factory()) {
    connection = factory->CreateWebSocket(std::move(request), started, nullptr);
  }
  started->Start(std::move(connection));
}

void RenderFrameHostImpl::AddWebSocketBinder(FrameInterfaceBinderMap* binders) {
  if (binders->Has(FrameWebSocketHost::kName))
    return;
  binders->Add(FrameWebSocketHost::kName,
               BindRepeating(
                   [](WeakPtr<RenderFrameHostImpl> host, RenderFrameHost*,
                      ipc::ScopedEndpoint end) {
                     if (!host)
                       return;
                     if (!host->web_sockets_)
                       host->web_sockets_ =
                           std::make_unique<WebSockets>(host.get());
                     host->web_sockets_->Bind(std::move(end));
                   },
                   weak_factory_.GetWeakPtr()));
}

void RenderFrameHostImpl::CloseWebSockets() {
  if (web_sockets_)
    web_sockets_->CloseAll();
}

size_t RenderFrameHostImpl::web_socket_count_for_testing() const {
  return web_sockets_ ? web_sockets_->socket_count() : 0;
}

}  // namespace engine
